import QtQuick
import Qt5Compat.GraphicalEffects
import Didid

// Wraps content that leaves: blurred by 18 × amount, faded by amount, shifted by
// amount × dx and drawn at 1 − 0.03 × amount of its size. Amount 0 leaves it untouched.
Item {
    id: root
    property real amount: 0
    property real dx: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        objectName: "hazeHolder"
        readonly property var pose: TourEffects.haze(root.amount, root.dx)
        anchors.fill: parent
        opacity: pose.opacity
        // The blur layer only while it shows, and only where the scene graph runs shaders.
        layer.enabled: pose.blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: FastBlur {
            radius: holder.pose.blur
            transparentBorder: true
        }
        transform: [
            Translate { x: holder.pose.dx },
            Scale {
                origin.x: holder.width / 2
                origin.y: holder.height / 2
                xScale: holder.pose.scale
                yScale: holder.pose.scale
            }
        ]
    }
}
