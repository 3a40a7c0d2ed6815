import QtQuick
import QtQuick.Layouts
import Didid

// One staged project on the tour's carousel: its folder, name and path, the work on it with
// who does each item, and a footer of figures. `cardFocus` (1 in the middle of the carousel,
// 0 a slot away; an item's own `focus` is taken) brightens the card and opens its folder.
Item {
    id: root
    property int project: 0
    property real cardFocus: 0
    width: 340
    height: 214

    FolderCardModel {
        id: card
        project: root.project
        focus: root.cardFocus
    }

    // Shadow: black 0.5, soft over 30 points, 16 down; blurred once on the processor, so
    // every scene graph draws it as one picture.
    SoftShadow {
        readonly property real room: 36
        x: -room
        y: 16 - room
        width: root.width + 2 * room
        height: root.height + 2 * room
        radius: 20
        blur: 30
        spread: room
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    FolderCardSurface {
        objectName: "folderCardSurface"
        anchors.fill: parent
        hue: card.hue
        glow: card.glow
        rimTop: card.rimTop
    }

    Item {
        anchors.fill: parent
        clip: true
        ColumnLayout {
            x: 20
            y: 20
            width: 300
            height: 174
            spacing: 0

            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                FolderMark {
                    objectName: "folderMark"
                    hue: card.hue
                    paperLift: card.paperLift
                    Layout.preferredWidth: 46
                    Layout.preferredHeight: 44
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    Text {
                        objectName: "folderCardName"
                        text: card.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "white"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 19
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.3
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "folderCardPath"
                        text: card.path
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        color: Qt.rgba(1, 1, 1, 0.5)
                        font.family: Tokens.monoFamily
                        font.pixelSize: 11
                        Layout.fillWidth: true
                    }
                }
            }
            Item { Layout.fillHeight: true }

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Repeater {
                    model: card.work
                    ColumnLayout {
                        id: entry
                        required property var modelData
                        required property int index
                        spacing: 0
                        Layout.fillWidth: true
                        Rectangle {
                            visible: entry.index > 0
                            color: Qt.rgba(1, 1, 1, 0.06)
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                        }
                        // Glyph, 9 points, the title on one line, at least 4 points, and the
                        // avatar of who does it at the trailing edge.
                        Item {
                            objectName: "folderWork"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 27
                            StatusGlyph {
                                id: glyph
                                status: entry.modelData.status
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "folderWorkTitle"
                                x: glyph.width + 9
                                width: Math.max(0, Math.min(implicitWidth,
                                    parent.width - x - 4 - (avatar.visible ? avatar.width : 0)))
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Qt.rgba(1, 1, 1, entry.modelData.done ? 0.45 : 0.88)
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                // The strike is fainter than the text it crosses.
                                Rectangle {
                                    objectName: "folderWorkStrike"
                                    visible: entry.modelData.done
                                    y: Math.round(parent.height / 2)
                                    width: Math.min(parent.paintedWidth, parent.width)
                                    height: 1
                                    color: Qt.rgba(1, 1, 1, 0.3)
                                }
                            }
                            TourAvatar {
                                id: avatar
                                objectName: "folderWorkAvatar"
                                visible: entry.modelData.hasAvatar
                                x: parent.width - width
                                anchors.verticalCenter: parent.verticalCenter
                                name: entry.modelData.who
                                hue: entry.modelData.whoHue
                                size: 16
                            }
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }

            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                Layout.topMargin: 10
                Repeater {
                    model: card.figures
                    Row {
                        id: figure
                        required property var modelData
                        objectName: "folderFigure"
                        spacing: 4
                        Text {
                            id: number
                            text: figure.modelData.number
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.75)
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "folderFigureLabel"
                            text: figure.modelData.label
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.45)
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            // On the number's baseline.
                            y: number.baselineOffset - baselineOffset
                        }
                    }
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
