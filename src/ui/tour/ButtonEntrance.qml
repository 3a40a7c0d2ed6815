import QtQuick
import Didid

// Wraps a button that springs into place `t` seconds after it became available: it fades
// in over 0.25 s, rises the last 10 points with a small overshoot and grows from 94 %.
// While fully transparent it takes no clicks or keys.
Item {
    id: root
    property real t: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "entranceHolder"
        readonly property var pose: TourEffects.entrance(root.t)
        anchors.fill: parent
        opacity: pose.opacity
        enabled: pose.opacity > 0
        transform: [
            Translate { y: holder.pose.drop },
            Scale {
                origin.x: holder.width / 2
                origin.y: holder.height / 2
                xScale: holder.pose.scale
                yScale: holder.pose.scale
            }
        ]
    }
}
