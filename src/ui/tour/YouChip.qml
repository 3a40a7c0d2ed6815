import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Didid

// The CEO's own chip above the org chart: initial, name and "CEO" on frosted glass. It
// springs in with the team and dims with the chart behind later cards.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock

    YouChipModel {
        id: chip
        clock: root.clock
    }

    Item {
        id: body
        objectName: "youChip"
        width: 5 + content.implicitWidth + 13
        height: 36
        x: chip.position.x - width / 2
        y: chip.position.y - height / 2
        scale: chip.scale
        opacity: chip.opacity
        visible: opacity > 0.001
        layer.enabled: chip.blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: Effects.FastBlur {
            radius: chip.blur
            transparentBorder: true
        }

        TourGlass {
            anchors.fill: parent
            radius: 18
            fillOpacity: 0.16
        }
        Row {
            id: content
            x: 5
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Rectangle {
                width: 26
                height: 26
                radius: 13
                gradient: Gradient {
                    GradientStop { position: 0; color: "white" }
                    GradientStop { position: 1; color: Qt.rgba(0.8, 0.8, 0.8, 1) }
                }
                Text {
                    objectName: "youInitial"
                    anchors.centerIn: parent
                    text: chip.initial
                    textFormat: Text.PlainText
                    color: Qt.rgba(0.1, 0.1, 0.1, 1)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "youName"
                anchors.verticalCenter: parent.verticalCenter
                text: chip.name
                textFormat: Text.PlainText
                color: "white"
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(12.5)
                font.weight: Font.DemiBold
                maximumLineCount: 1
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "CEO"
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(10.5)
                font.weight: Font.DemiBold
            }
        }
    }
}
