import QtQuick
import Didid

// The application's mark at any size; `animated` lets the rim's highlight travel around
// once every 9 seconds.
CrescentMark {
    id: mark
    property real size: 52
    property bool animated: false
    width: size
    height: size
    reveal: 1
    sheen: animated

    NumberAnimation on sheenTurn {
        running: mark.animated && Motion.enabled
        from: 0
        to: 1
        duration: 9000
        loops: Animation.Infinite
    }
}
