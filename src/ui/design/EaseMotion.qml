import QtQuick
import Didid

// An ease-in-out animation of a given length in seconds.
PropertyAnimation {
    property real seconds: 0.35
    readonly property var token: Motion.enabled, Motion.easeInOut(seconds)
    duration: token.duration
    easing: token.easing
}
