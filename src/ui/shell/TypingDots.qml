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
            opacity: Motion.enabled ? dotPulse.value : 1

            PulseFade {
                id: dotPulse
                running: dots.inView
                from: 0.25
                to: 1
                duration: 500
                pause: index * 150
            }
        }
    }
}
