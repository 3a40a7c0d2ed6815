import QtQuick
import Didid

// The soft secondary button: 12.5 medium label in the inherited colour, 10 points each
// side, 28 high, radius 7, primary at 8 % (16 % while pressed).
Rectangle {
    id: root
    property string text
    property string symbol
    property var spacePalette: ThemePalette.current
    property color textColor: spacePalette.primary
    readonly property bool pressed: tap.pressed
    signal clicked
    implicitWidth: label.implicitWidth + 20
    width: implicitWidth
    implicitHeight: 28
    height: 28
    radius: 7
    color: Qt.rgba(spacePalette.primary.r, spacePalette.primary.g, spacePalette.primary.b, pressed ? 0.16 : 0.08)
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 5
        // An optional symbol before the word.
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            symbol: root.symbol
            size: 11
            font.weight: Font.DemiBold
            color: root.textColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            color: root.textColor
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(12.5)
            font.weight: Font.Medium
        }
    }
    ButtonTap { id: tap; onTapped: root.clicked() }
}
