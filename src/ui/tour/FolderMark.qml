import QtQuick
import Didid

// A small drawn folder in the project's hue; `paperLift` points of its sheet of paper stand
// out of it.
Item {
    id: root
    property real hue: 0
    property real paperLift: 4
    readonly property color base: Qt.hsva(hue, 0.55, 0.85, 1)
    width: 46
    height: 44

    // Shadow in the folder's colour, 4 down.
    SoftShadow {
        x: -spread
        y: 10 + 4 - spread
        width: 46 + 2 * spread
        height: 34 + 2 * spread
        radius: 6
        blur: 8
        spread: 10
        color: Qt.hsva(root.hue, 0.55, 0.85, 0.35)
    }
    Rectangle {
        objectName: "folderBack"
        y: 10
        width: 46
        height: 34
        radius: 6
        color: Qt.hsva(root.hue, 0.55, 0.85, 0.55)
    }
    // The tab: only its top corners are rounded.
    Item {
        y: 5
        width: 18
        height: 6
        clip: true
        Rectangle {
            width: 18
            height: 10
            radius: 4
            color: Qt.hsva(root.hue, 0.55, 0.85, 0.55)
        }
    }
    Rectangle {
        objectName: "folderPaper"
        x: (46 - width) / 2
        y: root.height - height - root.paperLift
        width: 34
        height: 26
        radius: 3
        color: Qt.rgba(1, 1, 1, 0.9)
        Column {
            x: 5
            y: 5
            spacing: 3
            Rectangle { width: 18; height: 2; radius: 1; color: Qt.rgba(0, 0, 0, 0.18) }
            Rectangle { width: 24; height: 2; radius: 1; color: Qt.rgba(0, 0, 0, 0.12) }
        }
    }
    Rectangle {
        y: root.height - height
        width: 46
        height: 26
        radius: 6
        border.width: 0.75
        border.color: Qt.rgba(1, 1, 1, 0.25)
        gradient: Gradient {
            GradientStop { position: 0; color: root.base }
            GradientStop { position: 1; color: Qt.hsva(root.hue, 0.6, 0.62, 1) }
        }
    }
}
