import QtQuick
import Didid

// An animation of any property type driven by one animation token (Motion.*).
PropertyAnimation {
    property var token: Motion.quick
    duration: token.duration
    easing: token.easing
}
