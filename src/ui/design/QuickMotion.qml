import QtQuick
import Didid

// The quick animation token (ease-out, 0.15 s), for any property type.
PropertyAnimation {
    duration: Motion.quick.duration
    easing: Motion.quick.easing
}
