import QtQuick
import Didid

// Under the carousel until the CEO switches once: two fingers sliding over a trackpad, in
// step with the automatic switching. Takes no clicks.
Row {
    id: root
    property TourClock clock
    spacing: 10
    x: 500 - width / 2
    y: 428 - height / 2
    opacity: hint.visible
    visible: hint.visible > 0

    SwipeHintModel {
        id: hint
        clock: root.clock
    }

    Rectangle {
        width: 46
        height: 30
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.05)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.22)
        anchors.verticalCenter: parent.verticalCenter
        Row {
            objectName: "swipeDots"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: hint.slide + 8
            spacing: 5
            opacity: 0.25 + 0.75 * hint.dots
            Repeater {
                model: 2
                Item {
                    width: 7
                    height: 7
                    // The glow: two soft halos.
                    Repeater {
                        model: 2
                        Rectangle {
                            required property int index
                            readonly property real grow: (index + 1) * 2
                            x: -grow
                            y: -grow
                            width: 7 + 2 * grow
                            height: 7 + 2 * grow
                            radius: width / 2
                            color: Qt.rgba(1, 1, 1, 0.7 / 4)
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 3.5
                        color: "white"
                    }
                }
            }
        }
    }
    Text {
        text: "Two-finger swipe to switch projects"
        color: Qt.rgba(1, 1, 1, 0.55)
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        anchors.verticalCenter: parent.verticalCenter
    }
}
