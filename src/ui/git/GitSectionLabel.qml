import QtQuick
import Didid

// A small section heading, shown exactly as given.
Item {
    id: root
    property string text
    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 16
    Text {
        id: label
        x: 14
        y: 12
        text: root.text
        textFormat: Text.PlainText
        font: Tokens.font(11.5, Font.Medium)
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    }
}
