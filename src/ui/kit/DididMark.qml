import QtQuick
import Didid

// The application's mark at any size; `animated` lets the rim's highlight travel around
// once every 9 seconds: a few turns each time the mark comes into view, then it rests, so
// a window left alone draws nothing.
CrescentMark {
    id: mark
    property real size: 52
    property bool animated: false
    // Turns of the highlight each time the mark comes into view.
    property int turns: 3
    readonly property bool turning: animated && Motion.enabled && Motion.seen(mark.visible, mark.Window.visibility)
    width: size
    height: size
    reveal: 1
    sheen: animated

    NumberAnimation on sheenTurn {
        running: mark.turning
        from: 0
        to: 1
        duration: 9000
        loops: mark.turns
    }
}
