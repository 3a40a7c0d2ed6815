import QtQuick
import Didid

// The project about to be made or saved, as one card: its look with the name and folder,
// the notes, the folder's facts and look as tags, and who will work there.
Item {
    id: step
    objectName: "reviewStep"
    required property ProjectWizardModel flow
    width: parent ? parent.width : 540
    implicitHeight: card.height

    Rectangle {
        id: card
        width: parent.width
        height: banner.height + details.implicitHeight + 36
        radius: 18
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)

        Item {
            id: banner
            width: parent.width
            height: 150
            ThemeSwatch {
                objectName: "reviewBanner"
                anchors.fill: parent
                theme: step.flow.shownTheme
                topRadius: 18
                bottomRadius: 0
            }
            // The grain stays off the rounded corners: below them, and between them.
            GrainOverlay {
                anchors.fill: parent
                anchors.topMargin: 18
                grainOpacity: 0.08
            }
            GrainOverlay {
                x: 18
                width: parent.width - 36
                height: 18
                grainOpacity: 0.08
            }
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 18
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.3) }
                }
            }
            Column {
                x: 20
                width: parent.width - 40
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                spacing: 3
                Text {
                    objectName: "reviewName"
                    width: parent.width
                    text: step.flow.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.25)
                    font.family: Tokens.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "reviewPath"
                    visible: step.flow.path !== ""
                    width: parent.width
                    text: step.flow.shortPath
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Qt.rgba(1, 1, 1, 0.8)
                    font.family: Tokens.monoFamily
                    font.pixelSize: 12
                }
            }
        }

        Column {
            id: details
            x: 18
            y: banner.height + 18
            width: parent.width - 36
            spacing: 14
            Text {
                objectName: "reviewNotes"
                visible: step.flow.notes !== ""
                width: parent.width
                text: step.flow.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: 13
            }
            Row {
                spacing: 8
                Repeater {
                    model: step.flow.tags
                    delegate: Rectangle {
                        id: tag
                        required property string text
                        required property string symbol
                        objectName: "reviewTag"
                        height: 24
                        width: tagRow.implicitWidth + 18
                        radius: 12
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                        Row {
                            id: tagRow
                            x: 9
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: tag.symbol
                                size: Math.round(11.5)
                                color: ThemePalette.secondary
                            }
                            Text {
                                id: tagText
                                anchors.verticalCenter: parent.verticalCenter
                                text: tag.text
                                textFormat: Text.PlainText
                                color: ThemePalette.secondary
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(11.5)
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 10
                FacePile {
                    id: pile
                    anchors.verticalCenter: parent.verticalCenter
                    people: step.flow.people
                    size: 24
                    limit: 5
                    ring: ThemePalette.windowBackground
                }
                Text {
                    objectName: "teamSentence"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - pile.width - 10
                    text: step.flow.teamSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: ThemePalette.secondary
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }
    Rectangle {
        anchors.fill: card
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
    }
}
