import QtQuick
import Didid

// A spring animation token: response and damping fraction (the shared spring by default).
PropertyAnimation {
    property real response: 0.35
    property real damping: 0.85
    readonly property var token: Motion.enabled, Motion.springToken(response, damping)
    duration: token.duration
    easing: token.easing
}
