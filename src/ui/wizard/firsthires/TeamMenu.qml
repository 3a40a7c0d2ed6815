import QtQuick
import Didid

// The presets the team step can start from; a click hands the preset's id to the host,
// which closes the menu and rebuilds the proposal (also for the current preset).
Column {
    id: menu
    // The preset the hires came from ("" for none) and the one suggested for the purpose.
    property string current
    property string suggested
    signal pick(string presetId)

    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    width: 340
    padding: 6
    spacing: 2

    Repeater {
        model: TeamMenus.rows(menu.current, menu.suggested)

        delegate: Item {
            id: row
            required property var modelData
            objectName: "teamMenuRow-" + modelData.presetId
            width: menu.width - 2 * menu.padding
            height: content.implicitHeight + 16

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(menu.primary.r, menu.primary.g, menu.primary.b,
                               TeamMenus.rowFill(tap.pressed, hover.hovered))
            }

            Row {
                id: content
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 10

                Rectangle {
                    width: 26
                    height: 26
                    radius: 7
                    color: Qt.rgba(menu.primary.r, menu.primary.g, menu.primary.b, 0.07)
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: row.modelData.symbol
                        size: 11.5
                        font.weight: Font.Medium
                        color: menu.primary
                    }
                }

                Column {
                    id: texts
                    width: content.width - 36 - (check.visible ? check.width + 10 : 0)
                    spacing: 1

                    Item {
                        width: parent.width
                        height: Math.max(nameText.implicitHeight, count.implicitHeight)
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Text {
                                id: nameText
                                objectName: "teamMenuName"
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                color: menu.primary
                                font.family: Tokens.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                            }
                            Rectangle {
                                objectName: "teamMenuSuggested"
                                visible: row.modelData.suggested
                                anchors.verticalCenter: parent.verticalCenter
                                width: badge.implicitWidth + 10
                                height: 15
                                radius: height / 2
                                color: Qt.rgba(menu.primary.r, menu.primary.g, menu.primary.b, 0.1)
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: "Suggested"
                                    color: menu.primary
                                    font: Tokens.font(9.5, Font.DemiBold)
                                }
                            }
                        }
                        Text {
                            id: count
                            textFormat: Text.PlainText
                            objectName: "teamMenuHeadcount"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(row.modelData.headcount)
                            color: menu.tertiary
                            font.family: Tokens.monoFamily
                            font.pixelSize: 11
                        }
                    }

                    Text {
                        objectName: "teamMenuBestFor"
                        width: parent.width
                        text: row.modelData.bestFor
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: ThemePalette.secondary
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                    }
                }

                SymbolIcon {
                    id: check
                    objectName: "teamMenuCheck"
                    visible: row.modelData.current
                    topPadding: 6
                    symbol: "checkmark"
                    size: 10
                    font.weight: Font.Bold
                    color: ThemePalette.secondary
                }
            }

            HoverHandler { id: hover }
            TapHandler {
                id: tap
                onTapped: menu.pick(row.modelData.presetId)
            }
        }
    }
}
