import QtQuick
import Didid

// A framed panel: primary at 4.5 % (7.5 % while hovered, when hoverable), a 1-point inner
// border at 7 %, radius 10, the content inset by `padding`.
Item {
    id: root
    property real padding: 14
    property bool hoverable: false
    property var spacePalette: ThemePalette.current
    default property alias content: holder.data
    readonly property bool hovering: hoverable && hover.hovered
    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(root.spacePalette.primary.r, root.spacePalette.primary.g, root.spacePalette.primary.b,
                       root.hovering ? 0.075 : 0.045)
        border.width: 1
        border.color: Qt.rgba(root.spacePalette.primary.r, root.spacePalette.primary.g, root.spacePalette.primary.b, 0.07)
        Behavior on color { QuickMotion {} }
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }
    HoverHandler { id: hover; enabled: root.hoverable }
}
