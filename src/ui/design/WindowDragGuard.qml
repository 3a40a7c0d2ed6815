import QtQuick

// Placed behind a control that reads drags itself: a press that reaches it is taken, so
// the window behind never starts a system move from there. Clicks on the control above
// are the control's own.
MouseArea {
    anchors.fill: parent
    z: -1
    acceptedButtons: Qt.LeftButton
    preventStealing: true
}
