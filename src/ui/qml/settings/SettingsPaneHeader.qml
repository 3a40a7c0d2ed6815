import QtQuick
import Didid

// A pane's title, with an optional control at the trailing end.
Item {
    id: root
    property string title
    default property alias trailing: trailingHolder.data
    implicitHeight: Math.max(titleText.implicitHeight, trailingHolder.childrenRect.height) + 4
    implicitWidth: parent ? parent.width : 400

    Text {
        id: titleText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -2
        text: root.title
        textFormat: Text.PlainText
        font: Qt.font({family: Tokens.fontFamily, pixelSize: 24, weight: Font.DemiBold, letterSpacing: -0.3})
        color: ThemePalette.primary
    }
    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.verticalCenter: titleText.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
