import QtQuick
import Didid

// Three small dots that pulse one after another: someone is at work. Draws in `color`.
Row {
    id: dots
    property color color: ThemePalette.onGlassSecondary
    spacing: 2.5
    // They pulse only while in view.
    readonly property bool inView: Motion.enabled && Motion.seen(dots.visible, dots.Window.visibility)

    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 3.5
            height: 3.5
            radius: 1.75
            color: dots.color
            opacity: Motion.enabled ? 0.25 : 1

            SequentialAnimation on opacity {
                running: dots.inView
                loops: Animation.Infinite
                PauseAnimation { duration: index * 150 }
                NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutQuad }
                PauseAnimation { duration: index * 150 }
                NumberAnimation { to: 0.25; duration: 500; easing.type: Easing.InOutQuad }
            }
        }
    }
}
