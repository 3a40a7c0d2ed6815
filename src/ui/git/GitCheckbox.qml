import QtQuick
import Didid

// The small tick box: "on", "off" or "mixed".
Item {
    id: root
    property string state: "off"
    signal toggle()
    implicitWidth: 13
    implicitHeight: 13
    Rectangle {
        anchors.fill: parent
        radius: 3.5
        color: root.state === "off" ? "transparent"
             : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.88)
        border.width: root.state === "off" ? 1 : 0
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: root.state !== "off"
        symbol: ["checkmark", "minus"][root.state === "on" ? 0 : 1]
        size: 8
        color: ThemePalette.current.windowBackground
    }
    TapHandler { onTapped: root.toggle() }
}
