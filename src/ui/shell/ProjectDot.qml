import QtQuick
import QtQuick.Controls
import Didid

// One small dot per project: filled with the project's colour, the current one larger in
// the glass colour; a ring shows while hovered; the tooltip names the project.
Item {
    id: dot
    // One entry of SidebarModel.projects.
    property var project
    signal clicked()

    width: 16
    height: 16

    readonly property bool selected: project.current
    readonly property real diameter: selected ? 8 : 7

    Rectangle {
        anchors.centerIn: parent
        width: dot.diameter
        height: width
        radius: width / 2
        color: dot.selected ? ThemePalette.onGlass : (dot.project.gray ? "#8e8e93" : Qt.rgba(dot.project.r, dot.project.g, dot.project.b, 1))
        opacity: dot.selected ? 1 : 0.9
    }
    Rectangle {
        anchors.centerIn: parent
        width: dot.diameter + 6
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(ThemePalette.onGlass.r, ThemePalette.onGlass.g, ThemePalette.onGlass.b, hover.hovered ? 0.6 : 0)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: dot.clicked() }
    PlainTip.visible: hover.hovered
    PlainTip.delay: 600
    PlainTip.text: dot.project.tooltip
}
