import QtQuick
import QtQuick.Controls
import Didid

// The inspector's small icon button: a 26 by 24 frame that takes clicks all over, tinted
// only while hovered.
AbstractButton {
    id: root
    property string symbol
    property string help
    implicitWidth: 26
    implicitHeight: 24
    hoverEnabled: true
    Accessible.name: help
    PlainTip.visible: hovered && help !== ""
    PlainTip.delay: 600
    PlainTip.text: help

    background: Rectangle {
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.hovered ? 0.07 : 0)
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
}
