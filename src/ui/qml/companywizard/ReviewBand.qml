import QtQuick
import QtQuick.Shapes
import Didid

// The review card's header band: the look's diagonal gradient (as the theme swatch draws
// it) with the card's rounded top corners, since a layer to clip it draws blank under the
// software renderer.
Shape {
    id: band
    property var theme
    property real radius: 16
    // The swatch's colours, taken from a swatch that is never shown.
    readonly property var colors: probe.colors
    ThemeSwatch {
        id: probe
        visible: false
        theme: band.theme
    }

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
            x2: band.width
            y2: band.height
        }
        startX: 0
        startY: band.radius
        PathArc { x: band.radius; y: 0; radiusX: band.radius; radiusY: band.radius }
        PathLine { x: band.width - band.radius; y: 0 }
        PathArc { x: band.width; y: band.radius; radiusX: band.radius; radiusY: band.radius }
        PathLine { x: band.width; y: band.height }
        PathLine { x: 0; y: band.height }
        PathLine { x: 0; y: band.radius }
    }
}
