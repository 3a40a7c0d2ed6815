import QtQuick
import Didid

// The tree lines at the left of an indented line: one 24-point column per level, its line
// 13 points from the column's left edge.
Row {
    id: guides
    property int depth: 0
    readonly property color primary: ThemePalette.primary
    width: depth * 24
    spacing: 0

    Repeater {
        model: Math.max(0, guides.depth)
        delegate: Item {
            objectName: "guideColumn"
            width: 24
            height: guides.height
            Rectangle {
                x: 13
                width: 1
                height: parent.height
                color: Qt.rgba(guides.primary.r, guides.primary.g, guides.primary.b, 0.09)
            }
        }
    }
}
