import QtQuick
import Didid

// A tab's count; nothing for zero or less.
Text {
    property int count: 0
    visible: count > 0
    text: count > 0 ? String(count) : ""
    font.family: Tokens.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium
    font.features: { "tnum": 1 }
    color: Qt.rgba(Palette.primary.r, Palette.primary.g, Palette.primary.b, 0.35)
}
