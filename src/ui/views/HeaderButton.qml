import QtQuick
import QtQuick.Controls
import Didid

// A quiet header button: an icon and a title (or the icon alone), 28 points high.
AbstractButton {
    id: root
    property bool prominent: false
    // No horizontal inset: for icon-only buttons.
    property bool square: false
    // Shown as switched on (for example a filter menu whose filter is set).
    property bool active: false
    property string symbol
    property bool iconOnly: false

    implicitWidth: Math.max(28, label.implicitWidth + (square ? 0 : 20))
    implicitHeight: 28
    opacity: enabled ? 1 : 0.4
    hoverEnabled: true

    background: Rectangle {
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       Views.headerButtonFill(root.prominent, root.active, root.pressed, root.hovered, root.enabled))
        Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: 28
        HeaderLabel {
            id: label
            anchors.centerIn: parent
            symbol: root.symbol
            text: root.text
            iconOnly: root.iconOnly
            weight: root.prominent ? Font.DemiBold : Font.Medium
            color: root.prominent || root.active || root.hovered ? ThemePalette.primary : ThemePalette.secondary
        }
    }
}
