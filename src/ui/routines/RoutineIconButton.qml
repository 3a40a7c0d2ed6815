import QtQuick
import QtQuick.Controls
import Didid

// The rows' square icon button: 28 × 26, a 7-radius hover fill, the symbol in the
// secondary colour, its help as the tooltip.
AbstractButton {
    id: root
    property string symbol
    property string help
    implicitWidth: 28
    implicitHeight: 26
    hoverEnabled: true
    Accessible.name: help
    PlainTip.visible: hovered && help !== ""
    PlainTip.text: help
    PlainTip.delay: 600
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.hovered ? 0.08 : 0)
    }
    contentItem: SymbolIcon {
        symbol: root.symbol
        size: 12
        font.weight: Font.Medium
        color: ThemePalette.secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
