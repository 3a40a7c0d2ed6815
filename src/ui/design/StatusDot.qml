import QtQuick
import Didid

// A dot in the colour of an employee status; it pulses (0.45 ↔ 1, 0.9 s each way) while
// the employee is queued or working and the dot is in view.
Rectangle {
    id: dot
    property string status: "offline"
    property real size: 7
    readonly property bool active: Tokens.isActiveStatus(status)
    width: size
    height: size
    radius: size / 2
    color: Tokens.employeeStatusColor(status)
    opacity: pulse.value

    PulseFade {
        id: pulse
        target: dot
        running: dot.active && Motion.enabled && Motion.seen(dot.visible, dot.Window.visibility)
        to: 0.45
    }
}
