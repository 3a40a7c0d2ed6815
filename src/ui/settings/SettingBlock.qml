import QtQuick
import Didid

// A label and caption above a control at full width.
Column {
    id: root
    property string label
    property string caption
    default property alias control: controlHolder.data
    width: parent ? parent.width : 400
    topPadding: 14
    bottomPadding: 14
    spacing: 10
    Column {
        width: root.width
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            textFormat: Text.PlainText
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
    }
    Item {
        id: controlHolder
        width: root.width
        height: childrenRect.height
    }
}
