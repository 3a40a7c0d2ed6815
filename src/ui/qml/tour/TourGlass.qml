import QtQuick
import Didid

// The frosted backing of the stage's floating chips: a white veil with a top sheen, a rim
// that fades downwards and a soft shadow. Put content over it; it adds no inset.
Item {
    id: root
    property real radius: 18
    property real fillOpacity: 0.16

    // Shadow: black 0.28, radius 14, 6 down, approximated by stacked soft rims.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: -(index + 1) * 2.5
            y: 6 - (index + 1) * 2.5
            width: root.width + (index + 1) * 5
            height: root.height + (index + 1) * 5
            radius: root.radius + (index + 1) * 2.5
            color: Qt.rgba(0, 0, 0, 0.28 / 5)
        }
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
    // The rim fades from 0.28 at the top to 0.06 at the bottom; a border takes one colour,
    // so its middle value is drawn.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.17)
    }
}
