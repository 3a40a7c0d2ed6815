import QtQuick
import Didid

// A tab's count; nothing for zero or less.
Text {
    textFormat: Text.PlainText
    property int count: 0
    visible: count > 0
    text: count > 0 ? String(count) : ""
    font.family: Tokens.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
}
