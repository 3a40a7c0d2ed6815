import QtQuick
import QtQuick.Controls
import Didid

// The square icon button of the employee page's header: a 28-point symbol button with a
// rounded fill while hovered or switched on.
AbstractButton {
    id: root
    property string symbol
    property string help
    property bool active: false
    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    Accessible.name: help
    PlainTip.visible: hovered && help !== ""
    PlainTip.delay: 600
    PlainTip.text: help

    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.active ? 0.1 : root.hovered ? 0.07 : 0)
        Behavior on color { QuickMotion {} }
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            symbol: root.symbol
            size: 12.5
            font.weight: Font.DemiBold
            color: root.hovered || root.active ? ThemePalette.primary : ThemePalette.secondary
            Behavior on color { QuickMotion {} }
        }
    }
}
