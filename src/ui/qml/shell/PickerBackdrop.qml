import QtQuick
import Didid

// The workspace picker's backdrop: the window colour, a faint glow at the top left, grain.
Item {
    Rectangle {
        anchors.fill: parent
        color: ThemePalette.current.windowBackground
    }
    Canvas {
        id: glow
        anchors.fill: parent
        readonly property color tone: ThemePalette.primary
        onToneChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const cx = width * 0.25, cy = height * 0.10
            const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, 700)
            g.addColorStop(0, Qt.rgba(tone.r, tone.g, tone.b, 0.05))
            g.addColorStop(1, Qt.rgba(tone.r, tone.g, tone.b, 0))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: 0.04
        base: ThemePalette.current.windowBackground.hslLightness
    }
}
