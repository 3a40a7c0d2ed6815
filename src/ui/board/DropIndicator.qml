import QtQuick
import Didid

// Where a dropped card will land: a thin accent capsule, inset 4 on both sides, that fades
// in and out.
Item {
    id: root
    objectName: "dropIndicator"
    implicitHeight: 3
    height: 3
    opacity: visible ? 1 : 0
    Behavior on opacity { QuickMotion {} }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: height / 2
        color: ThemePalette.accent
    }
}
