import QtQuick
import Didid

// Three small dots that pulse one after another: someone is at work. Draws in `color`;
// they pulse only while in view.
PulseDots {
    id: dots
    color: ThemePalette.onGlassSecondary
    running: Motion.enabled && Motion.seen(dots.visible, dots.Window.visibility)
}
