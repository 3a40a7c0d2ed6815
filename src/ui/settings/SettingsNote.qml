import QtQuick
import Didid

// An explanation standing in a group in the place of a row.
Text {
    width: parent ? parent.width : 400
    topPadding: 14
    bottomPadding: 14
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: Tokens.font(13)
    color: ThemePalette.secondary
}
