import QtQuick
import Didid

// The terminal prompt of the chief scene: a dark capsule in which the agent tool's name is
// typed after a dim prompt sign, then it springs shut into a disc and fades.
Item {
    id: root
    property TourClock clock
    width: 1000
    height: 600
    enabled: false

    PromptPillModel {
        id: pose
        objectName: "promptPillModel"
        clock: root.clock
    }

    Item {
        id: pill
        objectName: "promptPill"
        width: pose.pillWidth
        height: 60
        x: 500 - width / 2
        y: 322 - height / 2
        scale: pose.pillScale
        opacity: pose.pillOpacity
        visible: opacity > 0

        // Shadow: black 0.5, radius 24, 10 down.
        SoftShadow {
            x: -spread
            y: 10 - spread
            width: pill.width + 2 * spread
            height: pill.height + 2 * spread
            radius: pill.height / 2
            blur: 24
            spread: 30
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        Rectangle {
            anchors.fill: parent
            radius: Math.min(width, height) / 2
            color: Qt.rgba(0.13, 0.13, 0.13, 1)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        Item {
            anchors.fill: parent
            clip: true
            opacity: pose.contentOpacity
            visible: opacity > 0

            Row {
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ">"
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 19
                    color: Qt.rgba(1, 1, 1, 0.4)
                }
                Text {
                    objectName: "promptTyped"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pose.typed
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 19
                    color: "white"
                }
                Rectangle {
                    objectName: "promptCursor"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 20
                    color: Qt.rgba(1, 1, 1, 0.85)
                    opacity: pose.cursorOn ? 1 : 0
                }
            }
        }
    }
}
