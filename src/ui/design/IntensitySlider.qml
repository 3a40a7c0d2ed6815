import QtQuick
import Didid

// The studio's intensity slider: a tinted fill growing towards an 18-point knob.
Item {
    id: root
    property real value: 0
    property color tint: "white"
    signal edited(real value)
    signal commit
    implicitWidth: 200
    implicitHeight: 24
    height: 24
    readonly property real knobX: DesignMath.intensityKnobCenter(value, width)
    Accessible.role: Accessible.Slider
    Accessible.name: "Intensity"
    Accessible.description: DesignMath.percentText(value)

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 8
        radius: 4
        color: Qt.rgba(1, 1, 1, 0.07)
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(root.knobX, 8)
        height: 8
        radius: 4
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.25) }
            GradientStop { position: 1; color: root.tint }
        }
    }
    Rectangle {
        width: 18
        height: 18
        radius: 9
        x: root.knobX - 9
        y: (root.height - 18) / 2
        color: "white"
        Rectangle {
            z: -1
            x: -1
            y: 0
            width: 20
            height: 20
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.3)
        }
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => root.edited(DesignMath.intensityValue(mouse.x, root.width))
        onPositionChanged: mouse => { if (pressed) root.edited(DesignMath.intensityValue(mouse.x, root.width)) }
        onReleased: root.commit()
    }
}
