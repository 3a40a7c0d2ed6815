import QtQuick
import QtQuick.Controls
import Didid

// A card's square icon button: the symbol in a 24 × 22 frame, a faint fill while hovered.
AbstractButton {
    id: root
    property string symbol
    property string help
    implicitWidth: 24
    implicitHeight: 22
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    background: Rectangle {
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.hovered ? 0.08 : 0)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: root.symbol
            size: 11.5
            font.weight: Font.Medium
            color: ThemePalette.secondary
        }
    }
    PlainTip.visible: hovered
    PlainTip.delay: 600
    PlainTip.text: help
}
