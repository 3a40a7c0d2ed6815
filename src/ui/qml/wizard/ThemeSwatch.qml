import QtQuick
import QtQuick.Shapes
import Didid

// A theme's colour points as a diagonal gradient, top-left to bottom-right. Square
// corners and no grain: users clip or frame it themselves.
Shape {
    id: swatch
    property var theme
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
        startX: 0
        startY: 0
        PathLine { x: swatch.width; y: 0 }
        PathLine { x: swatch.width; y: swatch.height }
        PathLine { x: 0; y: swatch.height }
        PathLine { x: 0; y: 0 }
    }
}
