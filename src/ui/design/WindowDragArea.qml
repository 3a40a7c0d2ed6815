import QtQuick

// The window's empty background: a press and drag moves the window (system move); a
// double click maximises or restores it.
MouseArea {
    id: area
    property bool movable: true
    acceptedButtons: Qt.LeftButton
    onPressed: mouse => {
        if (movable && area.Window.window) area.Window.window.startSystemMove()
    }
    onDoubleClicked: {
        const w = area.Window.window
        if (!w) return
        if (w.visibility === Window.Maximized) w.showNormal(); else w.showMaximized()
    }
}
