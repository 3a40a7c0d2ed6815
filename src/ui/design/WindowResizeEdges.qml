import QtQuick

// Thin edges and corners of a frameless window that start a system resize.
Item {
    id: root
    property real grip: 5
    anchors.fill: parent
    z: 1000

    component Edge: MouseArea {
        id: edge
        property int edges
        hoverEnabled: true
        onPressed: if (edge.Window.window) edge.Window.window.startSystemResize(edges)
    }
    Edge { objectName: "resize_left"; edges: Qt.LeftEdge; x: 0; y: root.grip; width: root.grip; height: root.height - 2 * root.grip; cursorShape: Qt.SizeHorCursor }
    Edge { objectName: "resize_right"; edges: Qt.RightEdge; x: root.width - root.grip; y: root.grip; width: root.grip; height: root.height - 2 * root.grip; cursorShape: Qt.SizeHorCursor }
    Edge { objectName: "resize_top"; edges: Qt.TopEdge; x: root.grip; y: 0; width: root.width - 2 * root.grip; height: root.grip; cursorShape: Qt.SizeVerCursor }
    Edge { objectName: "resize_bottom"; edges: Qt.BottomEdge; x: root.grip; y: root.height - root.grip; width: root.width - 2 * root.grip; height: root.grip; cursorShape: Qt.SizeVerCursor }
    Edge { objectName: "resize_topLeft"; edges: Qt.LeftEdge | Qt.TopEdge; x: 0; y: 0; width: root.grip; height: root.grip; cursorShape: Qt.SizeFDiagCursor }
    Edge { objectName: "resize_bottomRight"; edges: Qt.RightEdge | Qt.BottomEdge; x: root.width - root.grip; y: root.height - root.grip; width: root.grip; height: root.grip; cursorShape: Qt.SizeFDiagCursor }
    Edge { objectName: "resize_topRight"; edges: Qt.RightEdge | Qt.TopEdge; x: root.width - root.grip; y: 0; width: root.grip; height: root.grip; cursorShape: Qt.SizeBDiagCursor }
    Edge { objectName: "resize_bottomLeft"; edges: Qt.LeftEdge | Qt.BottomEdge; x: 0; y: root.height - root.grip; width: root.grip; height: root.grip; cursorShape: Qt.SizeBDiagCursor }
}
