import QtQuick
import Didid

// Two faint labelled boxes behind the staged people, one per department; the engineering
// box widens as the new hire joins.
Item {
    id: root
    property TourClock clock
    width: 1000
    height: 600
    enabled: false

    DepartmentsModel {
        id: pose
        objectName: "departmentsModel"
        clock: root.clock
    }

    Item {
        objectName: "departmentsLayer"
        anchors.fill: parent
        opacity: pose.layerOpacity
        visible: opacity > 0

        Repeater {
            model: 2
            Rectangle {
                required property int index
                readonly property bool engineering: index === 0
                readonly property real centreX: engineering ? pose.engineeringX : pose.growthX
                objectName: engineering ? "engineeringBox" : "growthBox"
                width: engineering ? pose.engineeringWidth : pose.growthWidth
                height: pose.boxHeight
                x: centreX - width / 2
                y: pose.centreY - height / 2
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.025)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.07)

                Text {
                    x: 10
                    y: 10
                    text: parent.engineering ? "ENGINEERING" : "GROWTH"
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(8.5)
                    font.bold: true
                    font.letterSpacing: 1.3
                    color: Qt.rgba(1, 1, 1, 0.32)
                }
            }
        }
    }
}
