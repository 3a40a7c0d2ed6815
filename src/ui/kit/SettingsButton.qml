import QtQuick
import QtQuick.Controls
import Didid

// The settings' button: a quiet outlined label, red when destructive, dimmed while
// disabled.
AbstractButton {
    id: control
    property bool destructive: false
    implicitHeight: 28
    implicitWidth: label.implicitWidth + 24
    opacity: enabled ? 1 : 0.45
    hoverEnabled: true
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: Tokens.font(13)
        color: control.destructive ? Qt.rgba(1.0, 0.45, 0.42, 1) : ThemePalette.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       control.pressed ? 0.1 : control.hovered && control.enabled ? 0.05 : 0)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
    }
}
