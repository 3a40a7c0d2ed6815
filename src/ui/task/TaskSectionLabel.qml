import QtQuick
import Didid

// A small caption of the task page's forms.
Text {
    textFormat: Text.PlainText
    font: Tokens.font(12, Font.Medium)
    color: ThemePalette.secondary
}
