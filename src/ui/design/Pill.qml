import QtQuick
import Didid

// A neutral label pill: secondary text on a 6 % primary capsule. `color` and `symbol`
// are accepted and not shown, so every pill looks alike.
Rectangle {
    id: root
    property string text
    property var tintColor: null
    property string symbol
    property var spacePalette: ThemePalette.current
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 5
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(spacePalette.primary.r, spacePalette.primary.g, spacePalette.primary.b, 0.06)
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        color: root.spacePalette.secondary
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
    }
}
