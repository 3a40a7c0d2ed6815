import QtQuick
import Didid

// The chrome of a frameless window, placed first in its root content: the background
// moves the window, the edges resize it, and the close, minimise and zoom buttons sit at
// `trafficLightOffset` (hidden in full screen, where the system's own chrome rules).
Item {
    id: root
    property point trafficLightOffset: Qt.point(18, 18)
    anchors.fill: parent
    readonly property bool fullScreen: root.Window.window ? root.Window.window.visibility === Window.FullScreen : false

    Component.onCompleted: {
        const w = root.Window.window
        if (w) w.flags = w.flags | Qt.FramelessWindowHint | Qt.Window
    }
    WindowDragArea { anchors.fill: parent }
    WindowResizeEdges { visible: !root.fullScreen }
    WindowButtons {
        objectName: "windowButtons"
        visible: !root.fullScreen
        x: root.trafficLightOffset.x
        y: root.trafficLightOffset.y
        z: 1001
    }
}
