import QtQuick
import Didid

// The small caption over a section of the hire card, as written.
Text {
    textFormat: Text.PlainText
    font: Tokens.font(11.5, Font.DemiBold)
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
}
