import QtQuick

// The window's empty background: a press and drag moves the window (system move); a
// double click maximises or restores it. The move starts only once the pointer has gone
// past the drag distance: a window manager that takes the pointer at the press would keep
// the second click of a double click from ever arriving.
MouseArea {
    id: area
    property bool movable: true
    // Told each time a system move is asked for.
    signal moveStarted()
    acceptedButtons: Qt.LeftButton

    property point pressedAt
    property bool moving: false

    onPressed: mouse => {
        pressedAt = Qt.point(mouse.x, mouse.y)
        moving = false
    }
    onPositionChanged: mouse => {
        if (!pressed || moving || !movable || !area.Window.window) return
        const far = Qt.styleHints.startDragDistance
        if (Math.abs(mouse.x - pressedAt.x) < far && Math.abs(mouse.y - pressedAt.y) < far) return
        moving = true
        area.moveStarted()
        area.Window.window.startSystemMove()
    }
    onReleased: moving = false
    onCanceled: moving = false
    onDoubleClicked: {
        const w = area.Window.window
        if (!w) return
        if (w.visibility === Window.Maximized) w.showNormal(); else w.showMaximized()
    }
}
