import QtQuick
import QtQuick.Controls
import Didid

// The grain slider: a sine wave from the left end to the thumb, growing with the value,
// then a flat dim line to the right end.
Item {
    id: root
    property real value: 0
    signal edited(real value)
    signal commit
    implicitWidth: 230
    implicitHeight: 40
    height: implicitHeight
    Accessible.role: Accessible.Slider
    Accessible.name: "Grain"
    Accessible.description: DesignMath.percentText(value)
    Accessible.onIncreaseAction: { edited(DesignMath.adjust(value, 1)); commit() }
    Accessible.onDecreaseAction: { edited(DesignMath.adjust(value, -1)); commit() }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.07)
    }
    Canvas {
        id: track
        anchors.fill: parent
        property real v: root.value
        onVChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const m = height / 2
            const pts = DesignMath.wavePoints(v, DesignMath.waveAmplitude(v), width, m)
            ctx.lineWidth = 3.5
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.75)
            ctx.beginPath()
            for (let i = 0; i < pts.length; ++i) {
                if (i === 0) ctx.moveTo(pts[i].x, pts[i].y); else ctx.lineTo(pts[i].x, pts[i].y)
            }
            ctx.stroke()
            ctx.lineJoin = "miter"
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.22)
            ctx.beginPath()
            ctx.moveTo(DesignMath.thumbCenter(v, width), m)
            ctx.lineTo(width - 12, m)
            ctx.stroke()
        }
    }
    Rectangle {
        width: 9
        height: 22
        radius: 4.5
        x: DesignMath.thumbCenter(root.value, root.width) - width / 2
        y: (root.height - height) / 2
        color: "white"
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -1
            radius: 5.5
            color: Qt.rgba(0, 0, 0, 0.3)
        }
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        preventStealing: true
        hoverEnabled: true
        onPressed: mouse => root.edited(DesignMath.sliderValue(mouse.x, root.width))
        onPositionChanged: mouse => { if (pressed) root.edited(DesignMath.sliderValue(mouse.x, root.width)) }
        onReleased: root.commit()
    }
    PlainTip.visible: drag.containsMouse && !drag.pressed
    PlainTip.text: "Grain"
    PlainTip.delay: 800
}
