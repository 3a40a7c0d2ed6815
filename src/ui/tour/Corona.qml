import QtQuick
import Didid

// The breathing glow with two orbiting satellites behind the brand mark. Give it a frame
// (270 by 270 in the hello scene); it draws 88 points beyond it on every side.
Item {
    id: root
    property real t: 0
    property real bloom: 0
    enabled: false

    CoronaCanvas {
        objectName: "coronaCanvas"
        x: -88
        y: -88
        width: root.width + 176
        height: root.height + 176
        t: root.t
        bloom: root.bloom
        visible: root.bloom > 0
    }
}
