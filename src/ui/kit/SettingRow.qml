import QtQuick
import Didid

// A label with an optional caption and detail at the left, and its control at its natural
// size at the right; when narrow, the control under them.
Item {
    id: root
    property string label
    property string caption
    default property alias control: controlHolder.data
    property alias detail: detailHolder.data
    // Too narrow for the texts beside the control: the control goes under them.
    readonly property bool stacked: width - controlHolder.width - 24 < 200
    width: parent ? parent.width : 400
    implicitHeight: (stacked ? texts.implicitHeight + (controlHolder.height > 0 ? 10 + controlHolder.height : 0)
                             : Math.max(texts.implicitHeight, controlHolder.childrenRect.height)) + 28

    Column {
        id: texts
        width: root.stacked ? root.width : Math.max(0, root.width - controlHolder.width - 24)
        y: root.stacked ? 14 : (root.height - height) / 2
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
        x: root.stacked ? 0 : root.width - width
        y: root.stacked ? texts.y + texts.height + 10 : (root.height - height) / 2
        width: childrenRect.width
        height: childrenRect.height
    }
}
