import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Didid

// One member of the staged cast, wherever the clock puts it: a bare portrait, or a name
// card with a status badge. Placed on the 1000 by 600 stage by its centre.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock
    // The cast member's id.
    property string personId

    PersonNodeModel {
        id: pose
        clock: root.clock
        person: root.personId
    }

    Item {
        id: node
        objectName: "personNode-" + root.personId
        x: pose.position.x - width / 2
        y: pose.position.y - height / 2
        width: pose.nodeWidth
        height: pose.nodeHeight
        opacity: pose.opacity
        visible: opacity > 0.001
        // Blur layers only while there is a blur; the software renderer draws no effects.
        layer.enabled: pose.blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: Effects.FastBlur {
            radius: pose.blur
            transparentBorder: true
        }

        // The card's shadow, black 0.3 at radius 10 and 4 down: cast by the portrait, the
        // card itself being nearly clear.
        SoftShadow {
            x: 6 * pose.card - spread
            y: (node.height - pose.avatar) / 2 + 4 - spread
            width: pose.avatar + 2 * spread
            height: pose.avatar + 2 * spread
            radius: pose.avatar / 2
            blur: 10
            spread: 15
            color: Qt.rgba(0, 0, 0, 0.3)
            opacity: pose.card
            visible: pose.shadowOpacity > 0.01
        }

        Item {
            anchors.fill: parent
            // Long names keep their width and are cut off at the end of the card.
            clip: true

            Rectangle {
                objectName: "personCard"
                anchors.fill: parent
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.1)
                opacity: pose.card
                visible: opacity > 0.001
            }
            GradientRim {
                anchors.fill: parent
                radius: height / 2
                topColor: Qt.rgba(1, 1, 1, 0.26)
                bottomColor: Qt.rgba(1, 1, 1, 0.06)
                opacity: pose.card
                visible: opacity > 0.001
            }

            TourAvatar {
                id: avatar
                objectName: "personAvatar"
                x: 6 * pose.card
                anchors.verticalCenter: parent.verticalCenter
                name: pose.avatarName
                hue: pose.hue
                size: pose.avatar

                // Stroked across its 7-point circle's edge, so it reaches 0.75 beyond.
                Rectangle {
                    objectName: "personBadge"
                    visible: pose.badge
                    width: 8.5
                    height: 8.5
                    radius: width / 2
                    x: avatar.width - 3.5 - width / 2
                    y: avatar.height - 3.5 - height / 2
                    color: Tokens.employeeStatusColor(pose.working ? "working" : "idle")
                    border.width: 1.5
                    border.color: Qt.rgba(0.12, 0.12, 0.12, 1)
                    opacity: pose.badgeOpacity
                }
            }

            Column {
                x: avatar.x + avatar.width + 8
                anchors.verticalCenter: parent.verticalCenter
                opacity: pose.textOpacity
                visible: opacity > 0.001
                Text {
                    objectName: "personName"
                    text: pose.firstName
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                }
                Text {
                    text: pose.role
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(9.5)
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                }
            }
        }
    }
}
