import QtQuick
import QtQuick.Controls
import Didid

// The comment box at the foot of the timeline: Return breaks the line, Ctrl+Return sends.
// A refused comment keeps its text; nothing goes out while one is on its way.
Rectangle {
    id: root
    objectName: "taskComposer"
    property var overview
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)

    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        Item {
            width: parent.width
            height: Math.min(160, Math.max(40, field.implicitHeight))
            Text {
                visible: root.overview.comment === ""
                x: 5
                y: field.topPadding
                text: root.overview.commentPlaceholder
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: root.tertiary
            }
            ScrollView {
                anchors.fill: parent
                PlainTextArea {
                    id: field
                    objectName: "taskCommentField"
                    leftPadding: 5
                    rightPadding: 5
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                    background: null
                    text: root.overview.comment
                    onTextChanged: root.overview.comment = text
                    Keys.onShortcutOverride: (event) => {
                        event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)
                    }
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & Qt.ControlModifier)) {
                            event.accepted = true
                            root.overview.sendComment()
                        }
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Ctrl+\u21a9"
                font: Tokens.font(11)
                color: root.tertiary
            }
            ProfileFilledButton {
                objectName: "taskCommentSend"
                anchors.verticalCenter: parent.verticalCenter
                text: "Comment"
                enabled: root.overview.canComment
                opacity: enabled ? 1 : 0.35
                onClicked: root.overview.sendComment()
                PlainTip.visible: sendHover.hovered
                PlainTip.delay: 600
                PlainTip.text: "Send comment (Ctrl+\u21a9)"
                HoverHandler { id: sendHover }
            }
        }
    }
}
