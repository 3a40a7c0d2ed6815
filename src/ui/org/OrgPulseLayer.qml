import QtQuick
import Didid

// The message pulses over the chart: a glowing dot with a short trail that runs from the
// sender's node to the recipient's along the tree. Drawn every display frame while a
// pulse exists and not at all otherwise; takes no pointer events.
Canvas {
    id: layer
    property var chart
    readonly property color accent: ThemePalette.accent
    objectName: "orgPulseLayer"

    FrameAnimation {
        running: layer.chart.pulsing
        onTriggered: layer.requestPaint()
        // The last pulse gone: clear what it left.
        onRunningChanged: if (!running) layer.requestPaint()
    }
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const dots = layer.chart.pulseDots()
        for (let i = 0; i < dots.length; ++i) {
            const d = dots[i]
            ctx.fillStyle = Qt.rgba(layer.accent.r, layer.accent.g, layer.accent.b, d.opacity)
            ctx.beginPath()
            ctx.arc(d.x, d.y, d.radius, 0, 2 * Math.PI)
            ctx.fill()
        }
    }
}
