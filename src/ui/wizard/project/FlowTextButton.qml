import QtQuick
import Didid

// A plain text button of the flow's footer.
Text {
    id: button
    signal clicked
    textFormat: Text.PlainText
    font.family: Tokens.fontFamily
    font.pixelSize: Math.round(12.5)
    font.weight: Font.Medium
    opacity: enabled ? (hover.hovered ? 0.8 : 1) : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: button.clicked() }
}
