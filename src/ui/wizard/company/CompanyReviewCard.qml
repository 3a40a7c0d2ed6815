import QtQuick
import Didid

// What "Create workspace" or "Save changes" will store: the look and name, the purpose and,
// when creating, the chief of staff, the first hires and the first project. Shows only.
Rectangle {
    id: card
    property var flow
    readonly property color ink: ThemePalette.primary
    // Drawn anew each time the card is built.
    readonly property real chiefHue: Math.random()
    height: column.height
    radius: 16
    clip: true
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.03)

    component RowTitle: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: ThemePalette.primary
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(13.5)
        font.weight: Font.DemiBold
    }
    component RowLine: Text {
        textFormat: Text.PlainText
        color: ThemePalette.secondary
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        maximumLineCount: 1
    }

    Column {
        id: column
        width: parent.width
        Item {
            width: parent.width
            height: 120
            ThemeSwatch {
                anchors.fill: parent
                topRadius: card.radius
                bottomRadius: 0
                theme: card.flow.theme
            }
            Text {
                objectName: "reviewName"
                x: 18
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 18
                width: parent.width - 36
                text: card.flow.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.25)
                font.family: Tokens.fontFamily
                font.pixelSize: 26
                font.weight: Font.Bold
            }
        }
        Column {
            x: 18
            width: parent.width - 36
            topPadding: 18
            bottomPadding: 18
            spacing: 14
            Text {
                objectName: "reviewMission"
                width: parent.width
                visible: card.flow.mission !== ""
                text: card.flow.mission
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemePalette.primary
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(14.5)
            }
            Row {
                objectName: "reviewChief"
                visible: !card.flow.editing
                spacing: 10
                AvatarView {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 30
                    name: card.flow.cosName
                    avatar: ({hue: card.chiefHue})
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    RowTitle { text: card.flow.cosName }
                    RowLine { text: "Chief of Staff, reports to you" }
                }
            }
            Row {
                objectName: "reviewHires"
                visible: !card.flow.editing && card.flow.hireTotal > 0
                spacing: 10
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: -8
                    Repeater {
                        model: card.flow.hireFaces
                        delegate: Item {
                            required property var modelData
                            width: 26
                            height: 26
                            AvatarView {
                                anchors.fill: parent
                                size: 26
                                name: modelData.name
                                avatar: ({hue: modelData.hue})
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 13
                                color: "transparent"
                                border.width: 2
                                border.color: ThemePalette.windowBackground
                            }
                        }
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    RowTitle { objectName: "reviewHireCount"; text: card.flow.hireCount }
                    RowLine { text: card.flow.hireDepartments; elide: Text.ElideRight }
                }
            }
            Row {
                objectName: "reviewProject"
                visible: !card.flow.editing
                width: parent.width
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    radius: 15
                    color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.07)
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "folder.fill"
                        size: 13
                        color: ThemePalette.primary
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 40
                    spacing: 1
                    RowTitle { objectName: "reviewProjectTitle"; width: parent.width; text: card.flow.projectTitle }
                    RowLine { width: parent.width; text: card.flow.folderLine; elide: Text.ElideMiddle }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.09)
    }
}
