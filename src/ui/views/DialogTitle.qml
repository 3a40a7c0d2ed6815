import QtQuick
import QtQuick.Controls
import Didid

// A dialog's title drawn as plain text: titles often carry a person's or a file's name.
PlainLabel {
    textFormat: Text.PlainText
    elide: Text.ElideRight
    padding: 16
    bottomPadding: 0
    font.family: Tokens.fontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold
}
