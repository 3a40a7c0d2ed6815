import QtQuick
import Didid

// A label and caption with a wide control below them at full width.
PaneRowBase {
    id: root
    property string label
    property string caption
    default property alias control: holder.data
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        y: 14
        width: parent.width
        spacing: 10
        Column {
            width: parent.width
            spacing: 4
            Text {
                text: root.label
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.Medium)
                color: ThemePalette.primary
            }
            Text {
                visible: root.caption !== ""
                width: parent.width
                text: root.caption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
        }
        Item { id: holder; width: parent.width; height: childrenRect.height }
    }
}
