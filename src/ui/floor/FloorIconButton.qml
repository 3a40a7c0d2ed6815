import QtQuick
import QtQuick.Controls
import Didid

// A hovered card's small square button: 24 × 22, the symbol secondary (primary while
// hovered) on a 6-radius fill that shows only while hovered; no animation.
AbstractButton {
    id: root
    property string symbol
    property string help
    implicitWidth: 24
    implicitHeight: 22
    hoverEnabled: true
    Accessible.name: help
    PlainTip.visible: hovered && help !== ""
    PlainTip.text: help
    PlainTip.delay: 600
    background: Rectangle {
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.hovered ? 0.08 : 0)
    }
    contentItem: SymbolIcon {
        symbol: root.symbol
        size: 10.5
        font.weight: Font.DemiBold
        color: root.hovered ? ThemePalette.primary : ThemePalette.secondary
    }
}
