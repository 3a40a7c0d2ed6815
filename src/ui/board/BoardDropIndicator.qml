import QtQuick
import Didid

// Where a dropped card lands: a 3-point accent capsule, inset 4 points at both ends,
// fading in and out. Takes no room while hidden.
Item {
    id: root
    property bool shown: false
    implicitHeight: shown ? 3 : 0
    height: implicitHeight
    Rectangle {
        x: 4
        width: root.width - 8
        height: 3
        radius: 1.5
        color: ThemePalette.accent
        opacity: root.shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    }
}
