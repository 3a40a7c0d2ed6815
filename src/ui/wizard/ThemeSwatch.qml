import QtQuick
import QtQuick.Shapes
import Didid

// A theme's colour points as a diagonal gradient, top-left to bottom-right, in a shape with
// corners `topRadius` and `bottomRadius` of its own (square by default; a layer to clip it
// would draw blank under the software renderer). No grain.
Shape {
    id: swatch
    property var theme
    property real topRadius: 0
    property real bottomRadius: topRadius
    readonly property var colors: {
        const points = theme && theme.colors ? theme.colors : []
        const out = []
        for (let i = 0; i < points.length; ++i) out.push(ThemePalette.swatch(points[i].x, points[i].y))
        if (out.length === 1) out.push(Qt.rgba(out[0].r, out[0].g, out[0].b, 0.8))
        if (out.length === 0) out.push(Qt.rgba(0.557, 0.557, 0.576, 1), Qt.rgba(0.557, 0.557, 0.576, 0.8))
        return out
    }
    implicitWidth: 22
    implicitHeight: 22

    Component {
        id: stopComponent
        GradientStop {}
    }
    onColorsChanged: restop()
    Component.onCompleted: restop()
    function restop() {
        const old = gradient.stops
        const stops = []
        for (let i = 0; i < colors.length; ++i)
            stops.push(stopComponent.createObject(gradient, {position: i / (colors.length - 1), color: colors[i]}))
        gradient.stops = stops
        for (let j = 0; j < old.length; ++j) old[j].destroy()
    }

    ShapePath {
        strokeWidth: -1
        fillGradient: LinearGradient {
            id: gradient
            x1: 0
            y1: 0
            x2: swatch.width
            y2: swatch.height
        }
        startX: swatch.topRadius
        startY: 0
        PathLine { x: swatch.width - swatch.topRadius; y: 0 }
        PathArc { x: swatch.width; y: swatch.topRadius; radiusX: swatch.topRadius; radiusY: swatch.topRadius }
        PathLine { x: swatch.width; y: swatch.height - swatch.bottomRadius }
        PathArc { x: swatch.width - swatch.bottomRadius; y: swatch.height; radiusX: swatch.bottomRadius; radiusY: swatch.bottomRadius }
        PathLine { x: swatch.bottomRadius; y: swatch.height }
        PathArc { x: 0; y: swatch.height - swatch.bottomRadius; radiusX: swatch.bottomRadius; radiusY: swatch.bottomRadius }
        PathLine { x: 0; y: swatch.topRadius }
        PathArc { x: swatch.topRadius; y: 0; radiusX: swatch.topRadius; radiusY: swatch.topRadius }
    }
}
