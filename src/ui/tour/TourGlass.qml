import QtQuick
import Didid

// The frosted backing of the stage's floating chips: a white veil with a top sheen, a rim
// that fades downwards and a soft shadow. Put content over it; it adds no inset.
Item {
    id: root
    property real radius: 18
    property real fillOpacity: 0.16

    // Black 0.28, radius 14, 6 down, cast by a veil that is itself mostly clear: the shadow
    // is as faint as the veil over it is thin.
    SoftShadow {
        x: -spread
        y: 6 - spread
        width: root.width + 2 * spread
        height: root.height + 2 * spread
        radius: root.radius
        blur: 14
        spread: 21
        color: Qt.rgba(0, 0, 0, 0.28 * Math.min(1, root.fillOpacity + 0.08))
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Qt.rgba(1, 1, 1, root.fillOpacity)
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.08) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
    GradientRim {
        anchors.fill: parent
        radius: root.radius
        topColor: Qt.rgba(1, 1, 1, 0.28)
        bottomColor: Qt.rgba(1, 1, 1, 0.06)
    }
}
