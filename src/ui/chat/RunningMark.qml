import QtQuick
import Didid

// The mark of a step under way: a dot that breathes on the pulses' shared clock (about
// 15 steps a second, as the status dots), and holds still with motion reduced or out of
// sight. A spinner asked the render loop for every frame the display could draw while the
// step ran, and a running agent is mostly running a step.
Item {
    id: root
    property color color: ThemePalette.secondary
    property real size: 7
    implicitWidth: 14
    implicitHeight: 14

    Rectangle {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        radius: root.size / 2
        color: root.color
        opacity: pulse.value
    }
    PulseFade {
        id: pulse
        objectName: "runningPulse"
        target: root
        running: Motion.enabled && Motion.seen(root.visible, root.Window.visibility)
        to: 0.3
    }
}
