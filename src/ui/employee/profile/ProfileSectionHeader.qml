import QtQuick
import Didid

// A section title with an optional caption and a trailing control on the title's baseline.
Item {
    id: root
    property string title
    property string caption
    default property alias trailing: trailingHolder.data

    implicitHeight: Math.max(column.implicitHeight, trailingHolder.childrenRect.height)
    implicitWidth: column.implicitWidth + 8 + 12 + trailingHolder.childrenRect.width + 8

    Column {
        id: column
        x: 4
        width: Math.max(0, root.width - 8 - 8 - 12 - trailingHolder.childrenRect.width)
        spacing: 3
        Text {
            id: titleText
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Tokens.font(14, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            visible: root.caption.length > 0
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(12)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: 4
        width: childrenRect.width
        height: childrenRect.height
        // Sits on the title's baseline, not centred on title and caption.
        y: Math.max(0, titleText.baselineOffset - (children.length > 0 && children[0].baselineOffset !== undefined
                                                   ? children[0].baselineOffset : 0))
    }
}
