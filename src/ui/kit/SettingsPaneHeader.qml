import QtQuick
import Didid

// A pane's title, with an optional control at the trailing end, or under the title when
// both do not fit on one line.
Item {
    id: root
    property string title
    default property alias trailing: trailingHolder.data
    readonly property bool stacked: trailingHolder.width > 0 && titleText.implicitWidth + 16 + trailingHolder.width > width
    implicitHeight: (stacked ? titleText.implicitHeight + 8 + trailingHolder.height
                             : Math.max(titleText.implicitHeight, trailingHolder.childrenRect.height)) + 4
    implicitWidth: parent ? parent.width : 400

    Text {
        id: titleText
        y: root.stacked ? 0 : (root.height - height) / 2 - 2
        width: Math.min(implicitWidth, root.width)
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Qt.font({family: Tokens.fontFamily, pixelSize: 24, weight: Font.DemiBold, letterSpacing: -0.3})
        color: ThemePalette.primary
    }
    Item {
        id: trailingHolder
        x: root.stacked ? 0 : root.width - width
        y: root.stacked ? titleText.height + 8 : titleText.y + (titleText.height - height) / 2
        width: childrenRect.width
        height: childrenRect.height
    }
}
