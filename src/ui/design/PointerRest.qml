import QtQuick

// Fires once the pointer has rested on something long enough to mean it, not only passed
// over it on its way: what a press there would open can then be made ahead.
Timer {
    property bool resting: false
    interval: 60
    running: resting
}
