import QtQuick
import Didid

// The tech lead's two sub-agents: glass chips hung from dashed lines that pop in, work, turn
// into check marks and retract, over and over while the team is busy.
Item {
    id: root
    property TourClock clock
    width: 1000
    height: 600
    enabled: false

    SubAgentsModel {
        id: pose
        objectName: "subAgentsModel"
        clock: root.clock
    }

    StageStrokes {
        x: pose.area.x
        y: pose.area.y
        width: pose.area.width
        height: pose.area.height
        source: pose
        visible: pose.strokeCount > 0
    }

    Repeater {
        model: 2
        Item {
            id: chip
            required property int index
            readonly property point centre: index === 0 ? pose.firstChip : pose.secondChip
            objectName: "subAgentChip" + index
            visible: pose.shown && pose.grow > 0
            width: row.implicitWidth + 18
            height: 22
            x: centre.x - width / 2
            y: centre.y - height / 2
            scale: 0.7 + 0.3 * pose.grow
            opacity: pose.grow

            TourGlass {
                anchors.fill: parent
                radius: 11
                fillOpacity: 0.08
            }
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 5
                SymbolIcon {
                    objectName: "subAgentIcon" + chip.index
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: pose.done ? "checkmark" : "sparkle"
                    size: 8
                    font.bold: true
                    color: pose.done ? Qt.rgba(0.45, 0.9, 0.6, 1) : Qt.rgba(1, 1, 1, 0.7)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.index === 0 ? "Explore code" : "Run tests"
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(9.5)
                    font.weight: Font.Medium
                    color: "white"
                }
            }
        }
    }
}
