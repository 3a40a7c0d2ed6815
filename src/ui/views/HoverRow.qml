import QtQuick
import Didid

// A list row's hover and selection background; the row's content goes inside. The whole
// frame, empty parts included, takes the hover.
Item {
    id: root
    property bool selected: false
    readonly property bool hovering: hover.hovered
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, Views.hoverRowFill(root.selected, root.hovering))
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    HoverHandler { id: hover }
}
