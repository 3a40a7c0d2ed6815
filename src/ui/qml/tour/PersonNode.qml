import QtQuick
import Qt5Compat.GraphicalEffects
import Didid

// One member of the staged cast, wherever the clock puts it: a bare portrait, or a name
// card with a status badge. Placed on the 1000 by 600 stage by its centre.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock
    // The cast member's id.
    property string person

    PersonNodeModel {
        id: pose
        clock: root.clock
        person: root.person
    }

    Item {
        id: node
        objectName: "personNode-" + root.person
        x: pose.position.x - width / 2
        y: pose.position.y - height / 2
        width: pose.nodeWidth
        height: pose.nodeHeight
        opacity: pose.opacity
        visible: opacity > 0.001
        // Blur layers only while there is a blur; the software renderer draws no effects.
        layer.enabled: pose.blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: FastBlur {
            radius: pose.blur * 2
            transparentBorder: true
        }

        // The card's shadow: the portrait casts most of it, the faint card a little.
        RectangularGlow {
            x: 6 * pose.card
            y: (node.height - pose.avatar) / 2 + 4
            width: pose.avatar
            height: pose.avatar
            visible: pose.shadowOpacity > 0.01
            glowRadius: 10
            cornerRadius: pose.avatar / 2 + glowRadius
            color: Qt.rgba(0, 0, 0, pose.shadowOpacity)
        }
        RectangularGlow {
            y: 4
            width: node.width
            height: node.height
            visible: pose.shadowOpacity > 0.01
            glowRadius: 10
            cornerRadius: node.height / 2 + glowRadius
            color: Qt.rgba(0, 0, 0, pose.shadowOpacity * 0.1)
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
