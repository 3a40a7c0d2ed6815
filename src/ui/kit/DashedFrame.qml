import QtQuick
import QtQuick.Shapes
import Didid

// A rounded rectangle's inner border, dashed (`dash` on, `gap` off) or solid.
Shape {
    id: frame
    property real radius: 16
    property real lineWidth: 1.5
    property color strokeColor: "gray"
    property bool dashed: true
    property real dash: 7
    property real gap: 6
    readonly property real inset: lineWidth / 2
    ShapePath {
        strokeColor: frame.strokeColor
        strokeWidth: frame.lineWidth
        fillColor: "transparent"
        strokeStyle: frame.dashed ? ShapePath.DashLine : ShapePath.SolidLine
        dashPattern: [frame.dash / frame.lineWidth, frame.gap / frame.lineWidth]
        startX: frame.inset + frame.radius
        startY: frame.inset
        PathLine { x: frame.width - frame.inset - frame.radius; y: frame.inset }
        PathArc { x: frame.width - frame.inset; y: frame.inset + frame.radius; radiusX: frame.radius; radiusY: frame.radius }
        PathLine { x: frame.width - frame.inset; y: frame.height - frame.inset - frame.radius }
        PathArc { x: frame.width - frame.inset - frame.radius; y: frame.height - frame.inset; radiusX: frame.radius; radiusY: frame.radius }
        PathLine { x: frame.inset + frame.radius; y: frame.height - frame.inset }
        PathArc { x: frame.inset; y: frame.height - frame.inset - frame.radius; radiusX: frame.radius; radiusY: frame.radius }
        PathLine { x: frame.inset; y: frame.inset + frame.radius }
        PathArc { x: frame.inset + frame.radius; y: frame.inset; radiusX: frame.radius; radiusY: frame.radius }
    }
}
