import QtQuick
import QtQuick.Controls
import Didid

// The editor's one-line input: borderless, 30 high, on a rounded 5 % fill with a 7 % edge.
PlainTextField {
    id: root
    property bool monospaced: false
    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    font: monospaced ? Qt.font({ family: Tokens.monoFamily, pixelSize: 13 }) : Tokens.font(13)
    color: ThemePalette.primary
    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.4)
    selectByMouse: true
    background: Rectangle {
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    }
}
