import QtQuick
import Didid

// The small dimmed caption above a field or a group of controls.
Text {
    textFormat: Text.PlainText
    color: ThemePalette.secondary
    font.family: Tokens.fontFamily
    font.pixelSize: 12
    font.weight: Font.Medium
}
