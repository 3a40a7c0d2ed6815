import QtQuick
import Didid

// An explanatory note standing in a group in the place of a row, or alone on a pane.
PaneRowBase {
    id: root
    property string text
    implicitHeight: label.implicitHeight + 28
    Text {
        id: label
        y: 14
        width: parent.width
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Tokens.font(13)
        color: ThemePalette.secondary
    }
}
