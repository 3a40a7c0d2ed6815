import QtQuick
import Didid

// The diagonal stripes behind the composer's card in plan mode, sliding sideways by one
// stripe period and starting over, clipped to the card's rounded shape.
Item {
    id: root
    property real radius: 18
    readonly property real period: 9

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        clip: true
        // A rounded rectangle clips only to its bounds; the corners stay faint enough.
        Canvas {
            id: stripes
            width: parent.width + root.period
            height: parent.height
            x: -root.period + shift
            property real shift: 0
            readonly property color ink: ThemePalette.primary
            onInkChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = Qt.rgba(ink.r, ink.g, ink.b, 0.055)
                ctx.lineWidth = 2.5
                ctx.beginPath()
                for (let x = -root.period - height; x < width + root.period; x += root.period) {
                    ctx.moveTo(x, height)
                    ctx.lineTo(x + height, 0)
                }
                ctx.stroke()
            }
            NumberAnimation on shift {
                from: 0
                to: root.period
                duration: 1500
                loops: Animation.Infinite
                // Only while someone can see it: not in a hidden or minimized window.
                running: Motion.enabled && Motion.seen(root.visible, root.Window.visibility)
            }
        }
    }
}
