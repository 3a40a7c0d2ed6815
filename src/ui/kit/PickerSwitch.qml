import QtQuick
import QtQuick.Controls
import Didid

// The picker's small on/off switch: a pill with a knob, dimmed while disabled.
Switch {
    id: control
    property real trackWidth: 30
    property real trackHeight: 17
    readonly property color ink: ThemePalette.primary
    implicitWidth: trackWidth
    implicitHeight: trackHeight
    padding: 0
    spacing: 0
    text: ""
    opacity: enabled ? 1 : 0.5
    contentItem: Item {}
    indicator: Rectangle {
        implicitWidth: control.trackWidth
        implicitHeight: control.trackHeight
        x: 0
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Qt.rgba(0.2, 0.6, 1.0, 0.9)
                               : Qt.rgba(control.ink.r, control.ink.g, control.ink.b, 0.15)
        Behavior on color { QuickMotion {} }
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { QuickMotion {} }
        }
    }
}
