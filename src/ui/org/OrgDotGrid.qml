import QtQuick
import Didid

// The chart's dotted background: a dot every 22 points on screen, moved with the pan
// offset but not scaled with the zoom. The dots are drawn once for the area and the
// drawing only slides within one spacing as the chart pans.
Item {
    id: root
    property real offsetX: 0
    property real offsetY: 0
    readonly property real spacing: 22
    readonly property color primary: ThemePalette.primary
    clip: true

    Canvas {
        id: dots
        // The truncated remainder keeps the offset's sign, so the first row starts at or
        // above the top edge.
        x: (root.offsetX % root.spacing) - root.spacing
        y: (root.offsetY % root.spacing) - root.spacing
        width: root.width + 2 * root.spacing
        height: root.height + 2 * root.spacing
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Connections {
            target: root
            function onPrimaryChanged() { dots.requestPaint() }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.06)
            for (let y = 0; y < height; y += root.spacing)
                for (let x = 0; x < width; x += root.spacing) {
                    ctx.beginPath()
                    ctx.arc(x, y, 0.7, 0, 2 * Math.PI)
                    ctx.fill()
                }
        }
    }
}
