import QtQuick
import QtQuick.Controls
import Didid

// A borderless window-chrome icon button, 28 × 26, with the palette's hover fill and a tooltip.
Item {
    id: root
    property string symbol
    property string help
    property var spacePalette: ThemePalette.current
    readonly property bool hovering: hover.hovered
    signal clicked
    width: 28
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: help

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.hovering ? root.spacePalette.hover : "transparent"
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 14
        color: Qt.rgba(root.spacePalette.onGlass.r, root.spacePalette.onGlass.g, root.spacePalette.onGlass.b, 0.8)
    }
    HoverHandler { id: hover }
    ButtonTap { onTapped: root.clicked() }
    PlainTip.visible: root.help.length > 0 && root.hovering
    PlainTip.text: root.help
    PlainTip.delay: 600
}
