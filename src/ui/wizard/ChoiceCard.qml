import QtQuick
import Didid

// A clickable card for one option of a choice. The caller decides `selected`; a click
// anywhere on the card only reports itself.
Rectangle {
    id: card
    property bool selected: false
    readonly property bool hovering: hover.hovered
    default property alias contentData: inner.data
    signal clicked
    implicitWidth: 200
    implicitHeight: inner.childrenRect.height + 28
    radius: 12
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                   selected ? 0.09 : hovering ? 0.05 : 0.03)
    border.width: selected ? 1.5 : 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                          selected ? 0.55 : 0.08)
    Accessible.role: Accessible.Button
    Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    Behavior on border.color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    Item {
        id: inner
        x: 14
        y: 14
        width: card.width - 28
        height: childrenRect.height
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.clicked() }
}
