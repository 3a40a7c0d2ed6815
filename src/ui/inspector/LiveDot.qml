import QtQuick
import Didid

// The live mark: a red dot that pulses while the browser is in use and the dot is in view,
// grey otherwise.
Rectangle {
    id: dot
    property bool active: false
    width: 7
    height: 7
    radius: 3.5
    color: active ? Qt.rgba(1.0, 0.35, 0.33, 1) : Qt.rgba(ThemePalette.secondary.r, ThemePalette.secondary.g,
                                                        ThemePalette.secondary.b, 0.6)
    opacity: pulse.value
    PulseFade {
        id: pulse
        target: dot
        running: dot.active && Motion.enabled && Motion.seen(dot.visible, dot.Window.visibility)
        to: 0.35
        duration: 800
    }
}
