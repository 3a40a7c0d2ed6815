import QtQuick
import Didid

// The team feed: the workspace's posts and the project's finished and reviewed tasks,
// newest first. An entry about a task opens it.
Column {
    id: root
    required property FloorModel floor
    spacing: 10

    Item {
        width: root.width
        height: 26
        FloorSectionTitle {
            anchors.verticalCenter: parent.verticalCenter
            title: "Team feed"
        }
    }

    Text {
        objectName: "floorFeedEmpty"
        visible: root.floor.feed.count === 0
        width: root.width
        leftPadding: 10
        rightPadding: 10
        wrapMode: Text.Wrap
        text: "Updates from your team will show up here as they work."
        font: Tokens.font(12.5)
        color: ThemePalette.secondary
    }

    Column {
        x: -10
        width: root.width + 20
        spacing: 2
        Repeater {
            model: root.floor.feed
            delegate: HoverRow {
                id: row
                required property string entryId
                required property string authorName
                required property string avatarName
                required property var avatar
                required property string text
                required property string when
                required property string taskId
                objectName: "floorFeed_" + entryId
                width: parent.width
                height: line.implicitHeight + 18

                Row {
                    id: line
                    x: 10
                    y: 9
                    width: row.width - 20
                    spacing: 10
                    AvatarView {
                        name: row.avatarName
                        avatar: row.avatar
                        size: 22
                    }
                    Column {
                        width: line.width - 32
                        spacing: 2
                        Item {
                            width: parent.width
                            height: author.implicitHeight
                            Text {
                                id: author
                                width: Math.min(implicitWidth, parent.width - when.implicitWidth - 5)
                                text: row.authorName
                                textFormat: Text.PlainText
                                font: Tokens.font(12, Font.DemiBold)
                                color: ThemePalette.primary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                id: when
                                anchors.right: parent.right
                                anchors.baseline: author.baseline
                                text: row.when
                                textFormat: Text.PlainText
                                font: Tokens.font(11)
                                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                            }
                        }
                        MarkdownText {
                            width: parent.width
                            text: row.text
                            size: 12.5
                            foreground: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.85)
                        }
                    }
                }
                // Over the text, which would take the click to select: an entry about a
                // task opens it (its text holds no links); a post's links stay clickable.
                MouseArea {
                    anchors.fill: parent
                    enabled: row.taskId !== ""
                    visible: enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.floor.openFeedEntry(row.entryId)
                }
            }
        }
    }
}
