import QtQuick
import Didid

// The chrome of a frameless window, placed first in its root content: the background
// moves the window, and unless `frameShown` is off the edges resize it and the buttons sit
// where the desktop puts them (`WindowFrame`). A window whose content covers its corners
// turns the frame off here and places a `WindowFrame` above that content.
Item {
    id: root
    property bool frameShown: true
    property color ink: ThemePalette.onGlass
    anchors.fill: parent

    Component.onCompleted: {
        const w = root.Window.window
        if (w) w.flags = w.flags | Qt.FramelessWindowHint | Qt.Window
    }
    WindowDragArea {
        objectName: "windowDragArea"
        anchors.fill: parent
    }
    Loader {
        anchors.fill: parent
        active: root.frameShown
        sourceComponent: WindowFrame { ink: root.ink }
    }
}
