import QtQuick
import Didid

// The filled primary button: white 13.5 semibold label, full width, 36 high, radius 9,
// the fill at 80 % while pressed. Pages pass Tokens.indigo as `color`.
Rectangle {
    id: root
    property string text
    property color fillColor: Tokens.indigo
    readonly property bool pressed: tap.pressed
    signal clicked
    implicitWidth: label.implicitWidth + 32
    implicitHeight: 36
    height: 36
    radius: 9
    color: Qt.rgba(fillColor.r, fillColor.g, fillColor.b, pressed ? 0.8 : 1)
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(13.5)
        font.weight: Font.DemiBold
    }
    ButtonTap { id: tap; onTapped: root.clicked() }
}
