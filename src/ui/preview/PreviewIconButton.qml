import QtQuick
import QtQuick.Controls
import Didid

// The preview header's icon button: a 26 × 24 frame that takes clicks, filled faintly
// while the pointer is over it, with a tooltip.
Item {
    id: root
    property string symbol
    property string help
    readonly property bool hovering: hover.hovered
    signal clicked
    width: 26
    height: 24
    Accessible.role: Accessible.Button
    Accessible.name: help

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.hovering ? 0.07 : 0)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 11.5
        font.weight: Font.Medium
        color: ThemePalette.secondary
    }
    HoverHandler { id: hover }
    ButtonTap { onTapped: root.clicked() }
    PlainTip.visible: root.help.length > 0 && root.hovering
    PlainTip.text: root.help
    PlainTip.delay: 600
}
