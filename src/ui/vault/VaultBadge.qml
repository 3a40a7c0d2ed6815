import QtQuick
import Didid

// A small capsule beside a login's name ("2FA", "Asks you").
Rectangle {
    property string text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 18
    radius: height / 2
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    Text {
        id: label
        anchors.centerIn: parent
        text: parent.text
        textFormat: Text.PlainText
        font: Tokens.font(10, Font.DemiBold)
        color: ThemePalette.secondary
    }
}
