import QtQuick
import QtQuick.Controls
import Didid

// The People section's text button: 12.5 medium, secondary (primary while hovered), on a
// 6-radius fill of the primary colour at 12 % pressed, 6 % hovered.
AbstractButton {
    id: root
    property string help
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.name: text
    PlainTip.visible: hovered && help !== ""
    PlainTip.text: help
    PlainTip.delay: 600
    background: Rectangle {
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.pressed ? 0.12 : root.hovered ? 0.06 : 0)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: root.text
        font: Tokens.font(12.5, Font.Medium)
        color: root.hovered ? ThemePalette.primary : ThemePalette.secondary
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
}
