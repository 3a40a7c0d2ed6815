import QtQuick
import Didid

// A small capsule with a count; nothing below 1, "99+" from 100.
Rectangle {
    id: root
    property int count: 0
    // A colour, or null for the neutral badge.
    property var tint: null
    readonly property bool tinted: tint !== null && tint !== undefined
    property var spacePalette: ThemePalette.current
    readonly property string label: DesignMath.countText(count)
    visible: label.length > 0
    width: visible ? Math.max(18, text.implicitWidth + 12) : 0
    height: visible ? Math.max(17, text.implicitHeight) : 0
    radius: height / 2
    color: tinted ? tint : Qt.rgba(spacePalette.onGlass.r, spacePalette.onGlass.g, spacePalette.onGlass.b, 0.16)

    Text {
        id: text
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.label
        color: root.tinted ? "white" : root.spacePalette.onGlass
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(10.5)
        font.weight: Font.Bold
    }
}
