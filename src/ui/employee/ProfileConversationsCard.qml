import QtQuick
import QtQuick.Controls
import Didid

// The employee's most recently active conversations: a click shows one in the chat tab.
// Below them a fresh office conversation and the employee's folder.
ProfileCard {
    id: card
    objectName: "conversationsCard"
    required property ProfileModel profile
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                              ThemePalette.primary.b, 0.45)
    title: "Conversations"
    symbol: "bubble.left.and.bubble.right"

    Column {
        width: card.width - 36
        Text {
            objectName: "noConversations"
            visible: card.profile.conversations.length === 0
            width: parent.width
            bottomPadding: 8
            text: "No conversations yet. One starts with the next message or task."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(13)
            color: ThemePalette.secondary
        }
        Repeater {
            model: card.profile.conversations
            delegate: Item {
                id: row
                required property var modelData
                objectName: "conversation-" + modelData.id
                width: parent.width
                height: Math.max(16, texts.implicitHeight) + 14
                Item {
                    id: ring
                    width: 16; height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    PlainTip.visible: ringHover.hovered
                    PlainTip.text: row.modelData.help
                    HoverHandler { id: ringHover }
                    Canvas {
                        id: arc
                        anchors.fill: parent
                        readonly property real usage: Math.max(row.modelData.usage, 0.02)
                        readonly property color ink: ThemePalette.primary
                        onUsageChanged: requestPaint()
                        onInkChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.lineWidth = 2.5
                            ctx.strokeStyle = Qt.rgba(ink.r, ink.g, ink.b, 0.1)
                            ctx.lineCap = "butt"
                            ctx.beginPath()
                            ctx.arc(8, 8, 6.75, 0, 2 * Math.PI)
                            ctx.stroke()
                            // From the top, clockwise.
                            ctx.strokeStyle = Qt.rgba(ink.r, ink.g, ink.b, 0.55)
                            ctx.lineCap = "round"
                            ctx.beginPath()
                            ctx.arc(8, 8, 6.75, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * usage)
                            ctx.stroke()
                        }
                    }
                }
                Column {
                    id: texts
                    anchors.left: ring.right
                    anchors.leftMargin: 10
                    anchors.right: cost.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Text {
                        width: parent.width
                        text: row.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Tokens.font(13, Font.Medium)
                        color: ThemePalette.primary
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.status
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Tokens.font(11.5)
                        color: card.tertiary
                    }
                }
                Text {
                    id: cost
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.cost
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: card.tertiary
                }
                TapHandler { onTapped: card.profile.openConversation(row.modelData.id) }
            }
        }
        Row {
            x: -7
            topPadding: 8
            spacing: 4
            ProfileTextButton {
                objectName: "freshConversation"
                text: "Start a fresh office conversation"
                size: 12.5
                enabled: card.profile.freshEnabled
                onClicked: card.profile.startFreshConversation()
            }
            ProfileTextButton {
                objectName: "workspaceFolder"
                text: "Workspace folder"
                size: 12.5
                onClicked: card.profile.revealWorkspace()
            }
        }
    }
}
