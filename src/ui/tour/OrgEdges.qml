import QtQuick
import Didid

// The staged org chart's reporting lines: they grow in level by level, pulses run along them
// while the team is busy, and the whole layer fades and blurs while a card is in front.
Item {
    id: root
    property TourClock clock
    width: 1000
    height: 600
    enabled: false

    OrgEdgesModel {
        id: pose
        objectName: "orgEdgesModel"
        clock: root.clock
    }

    StageStrokes {
        objectName: "orgEdgesLines"
        x: pose.area.x
        y: pose.area.y
        width: pose.area.width
        height: pose.area.height
        source: pose
        opacity: pose.layerOpacity
        visible: opacity > 0 && pose.strokeCount > 0
        blur: pose.blur
    }
}
