import QtQuick
import Didid

// One entry of the inbox list: the unread mark, the sender's avatar, "sender · kind" with
// the time of arrival, the title (semibold while unread, two lines at most) and the third
// line the model gives (a preview, "Blocking their work" or how it was resolved). Display
// only: the list selects on a click. Every text comes from agents: plain text.
HoverRow {
    id: row
    objectName: "inboxRow"
    property string itemId
    property string header
    property string senderName
    property var avatar: ({})
    property bool office: false
    property string title
    property string detail
    property bool unread: false
    property date createdAt

    readonly property color ink: ThemePalette.primary
    implicitHeight: content.implicitHeight + 20

    Row {
        id: content
        x: 4
        y: 10
        width: row.width - 4 - 10
        spacing: 10

        Rectangle {
            objectName: "inboxUnreadDot"
            y: 11
            width: 6
            height: 6
            radius: 3
            color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.75)
            // Keeps its room when hidden, so read and unread rows line up.
            opacity: row.unread ? 1 : 0
        }
        InboxSenderAvatar {
            office: row.office
            name: row.senderName
            avatar: row.avatar
            size: 26
        }
        Column {
            width: content.width - 6 - 26 - 2 * content.spacing
            spacing: 3

            Item {
                width: parent.width
                height: Math.max(headerText.implicitHeight, timeText.implicitHeight)
                Text {
                    id: headerText
                    objectName: "inboxRowHeader"
                    width: parent.width - timeText.implicitWidth - 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.header
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: ThemePalette.secondary
                }
                RelativeTime {
                    id: timeText
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    date: row.createdAt
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Qt.rgba(row.ink.r, row.ink.g, row.ink.b, 0.45)
                }
            }
            Text {
                objectName: "inboxRowTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: row.unread ? Font.DemiBold : Font.Normal
                color: ThemePalette.primary
            }
            Text {
                objectName: "inboxRowDetail"
                visible: row.detail.length > 0
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: ThemePalette.secondary
            }
        }
    }
}
