import QtQuick
import Didid

// A label with an optional caption and detail at the left, and its control at its natural
// size at the right.
Item {
    id: root
    property string label
    property string caption
    default property alias control: controlHolder.data
    property alias detail: detailHolder.data
    width: parent ? parent.width : 400
    implicitHeight: Math.max(texts.implicitHeight, controlHolder.childrenRect.height) + 28

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: controlHolder.left
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(13, Font.Medium)
            color: ThemePalette.primary
        }
        Text {
            visible: root.caption.length > 0
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(12.5)
            color: ThemePalette.secondary
        }
        Item {
            id: detailHolder
            visible: children.length > 0
            width: parent.width
            height: childrenRect.height
        }
    }
    Item {
        id: controlHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
