import QtQuick
import QtQuick.Controls
import Didid

// The answer to work reported done: approve it, or send it back with feedback. The
// feedback stays after a refused review; the buttons rest while a review is on its way.
Rectangle {
    id: root
    objectName: "taskReviewBox"
    property var overview
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Column {
            width: parent.width
            spacing: 3
            Text {
                text: "Waiting for your review"
                font: Tokens.font(13, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                objectName: "taskReviewSentence"
                width: parent.width
                wrapMode: Text.Wrap
                text: root.overview.reviewSentence
                textFormat: Text.PlainText
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
        }

        Rectangle {
            width: parent.width
            radius: 8
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
            height: Math.min(Math.max(feedbackField.implicitHeight, lineMetrics.height * 2 + 16), lineMetrics.height * 6 + 16)
            FontMetrics { id: lineMetrics; font: feedbackField.font }
            ScrollView {
                anchors.fill: parent
                PlainTextArea {
                    id: feedbackField
                    objectName: "taskReviewFeedback"
                    Accessible.name: "Feedback"
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: "Feedback (optional when approving)"
                    placeholderTextColor: root.tertiary
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                    background: null
                    text: root.overview.feedback
                    onTextChanged: root.overview.feedback = text
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 6
            ProfileTextButton {
                objectName: "taskRequestChanges"
                anchors.verticalCenter: parent.verticalCenter
                size: 12.5
                text: "Request changes"
                enabled: root.overview.canRequestChanges
                onClicked: root.overview.submitReview(false)
                PlainTip.visible: hovering
                PlainTip.delay: 600
                PlainTip.text: "Send it back with your feedback"
            }
            ProfileFilledButton {
                objectName: "taskApprove"
                anchors.verticalCenter: parent.verticalCenter
                text: "Approve"
                enabled: !root.overview.reviewing
                onClicked: root.overview.submitReview(true)
                PlainTip.visible: approveHover.hovered
                PlainTip.delay: 600
                PlainTip.text: "Approve and mark done"
                HoverHandler { id: approveHover }
            }
        }
    }
}
