import QtQuick
import Didid

// An avatar with its status dot at the bottom trailing corner, ringed in the window colour.
Item {
    id: root
    property string name
    property var avatar: ({})
    property string status: "offline"
    property real size: 28
    property var spacePalette: ThemePalette.current
    readonly property real dotSize: Math.max(size * 0.24, 6)
    readonly property real ringWidth: Math.max(size * 0.05, 1.2)
    width: size
    height: size

    AvatarView {
        name: root.name
        avatar: root.avatar
        size: root.size
        spacePalette: root.spacePalette
    }
    Item {
        width: root.dotSize
        height: root.dotSize
        x: root.size - root.dotSize + root.size * 0.04
        y: root.size - root.dotSize + root.size * 0.04
        StatusDot {
            anchors.fill: parent
            status: root.status
            size: root.dotSize
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: root.ringWidth
            border.color: root.spacePalette.windowBackground
        }
    }
}
