import QtQuick
import Didid

// The letter of appointment closing the tour: the CEO named "Chief Executive Officer",
// dated, signed by the chief of staff with a signature that writes itself. It springs into
// place in the welcome scene and leans toward the pointer; elsewhere it is invisible and
// takes no pointer.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock

    AppointmentCardModel {
        id: letter
        objectName: "appointmentLetter"
        clock: root.clock
    }

    Item {
        id: card
        objectName: "appointmentCard"
        width: 460
        height: 270
        x: 500 - width / 2
        y: 318 - height / 2 + letter.drop
        scale: letter.cardScale
        opacity: letter.cardOpacity
        visible: opacity > 0
        enabled: letter.interactive

        // The lean: turned about the card's centre, the turned card shifted.
        Item {
            anchors.fill: parent
            rotation: letter.tiltRotation

            Item {
                id: lean
                anchors.fill: parent
                transform: Translate { x: letter.shiftX; y: letter.shiftY }

                // Painted, so the software scene graph of headless runs draws it too.
                SoftShadow {
                    x: -spread
                    y: 20 - spread
                    width: lean.width + 2 * spread
                    height: lean.height + 2 * spread
                    radius: 22
                    blur: 40
                    spread: 48
                    color: Qt.rgba(0, 0, 0, 0.55)
                }

                LetterPaper {
                    anchors.fill: parent
                    glowX: letter.glowX
                    glowY: letter.glowY
                }

                Item {
                    id: content
                    anchors.fill: parent
                    anchors.margins: 24
                    readonly property real free: height - header.height - middle.height - footer.height

                    Row {
                        id: header
                        spacing: 8
                        CrescentMark {
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            reveal: 1
                            tint: "white"
                            sheen: false
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("DIDID · LETTER OF APPOINTMENT")
                            font.family: Tokens.fontFamily
                            font.pixelSize: Math.round(9.5)
                            font.weight: Font.Bold
                            font.letterSpacing: 1.4
                            color: Qt.rgba(1, 1, 1, 0.5)
                        }
                    }

                    // Name and title sit midway between the header and the bottom row.
                    Column {
                        id: middle
                        y: header.height + Math.max(0, content.free) / 2
                        width: parent.width

                        GlyphReveal {
                            objectName: "appointeeName"
                            width: parent.width
                            text: letter.appointee
                            wrapMode: Text.WordWrap
                            font.family: Tokens.fontFamily
                            font.pixelSize: 34
                            font.weight: Font.DemiBold
                            font.letterSpacing: -0.8
                            color: "white"
                            progress: letter.nameReveal
                            window: 0.45
                            rise: 8
                            blur: 8
                        }
                        Text {
                            topPadding: 2
                            text: qsTr("Chief Executive Officer")
                            font.family: Tokens.fontFamily
                            font.pixelSize: 14
                            color: Qt.rgba(1, 1, 1, 0.6)
                        }
                    }

                    Item {
                        id: footer
                        width: parent.width
                        height: Math.max(appointed.height, signed.height)
                        anchors.bottom: parent.bottom

                        Column {
                            id: appointed
                            anchors.bottom: parent.bottom
                            spacing: 2
                            Text {
                                text: qsTr("APPOINTED")
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(8.5)
                                font.weight: Font.Bold
                                font.letterSpacing: 1.2
                                color: Qt.rgba(1, 1, 1, 0.4)
                            }
                            Text {
                                objectName: "appointmentDate"
                                text: letter.date
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.8)
                            }
                        }

                        Column {
                            id: signed
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            SignatureStroke {
                                objectName: "signature"
                                anchors.right: parent.right
                                width: 120
                                height: 36
                                trim: letter.signatureTrim
                            }
                            Text {
                                objectName: "signerLine"
                                anchors.right: parent.right
                                text: letter.signerLine
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(9.5)
                                color: Qt.rgba(1, 1, 1, 0.5)
                            }
                        }
                    }
                }
            }
        }

        // Tracks the pointer over the card's untilted frame, so the lean cannot move the
        // card from under the pointer and back.
        HoverHandler {
            id: hover
            enabled: letter.interactive
            onPointChanged: if (hovered) letter.pointerAt(point.position.x, point.position.y)
            onHoveredChanged: if (!hovered) letter.pointerLeft()
        }
    }
}
