import QtQuick
import QtQuick.Controls
import Didid

// One task of the tasks tab: status dot, key, title, a note for review and blocked, and at
// the trailing end the assignee (delegated rows) and when it finished or is due. A click
// opens the task. Every value is the tab model's row.
HoverRow {
    id: row
    objectName: "taskRow"
    required property string taskId
    required property string key
    required property string title
    required property string status
    required property string statusLabel
    required property string note
    required property bool dim
    required property string assignee
    required property bool finished
    required property date finishedAt
    required property string due
    required property bool overdue
    required property string help
    property bool showAssignee: false
    signal clicked()

    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    height: 36

    TapHandler { onTapped: row.clicked() }
    HoverHandler { id: rowHover; cursorShape: Qt.PointingHandCursor }

    // The blocked reason or the title: plain text, as agents write both.
    PlainToolTip {
        visible: rowHover.hovered && !dotHover.hovered
        delay: 600
        contentItem: Text {
            text: row.help
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(12)
            color: ThemePalette.primary
        }
    }

    Row {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        width: Math.max(0, parent.width - 24 - trailing.width - 16)

        Rectangle {
            objectName: "taskStatusDot"
            width: 7
            height: 7
            radius: 3.5
            anchors.verticalCenter: parent.verticalCenter
            color: Tokens.taskStatusColor(row.status)
            HoverHandler { id: dotHover }
            PlainTip.visible: dotHover.hovered
            PlainTip.delay: 600
            PlainTip.text: row.statusLabel
        }
        Text {
            objectName: "taskKey"
            width: Math.max(52, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            text: row.key
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
        }
        Text {
            objectName: "taskTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, lead.width - x - (noteText.visible ? noteText.implicitWidth + 12 : 0)))
            text: row.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font: Tokens.font(13.5)
            color: row.dim ? ThemePalette.secondary : ThemePalette.primary
        }
        Text {
            id: noteText
            objectName: "taskNote"
            visible: row.note.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: row.note
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: row.tertiary
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Text {
            objectName: "taskAssignee"
            visible: row.showAssignee
            anchors.verticalCenter: parent.verticalCenter
            text: row.assignee
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: Tokens.font(12.5)
            color: ThemePalette.secondary
        }
        RelativeTime {
            objectName: "taskFinished"
            visible: row.finished
            anchors.verticalCenter: parent.verticalCenter
            date: row.finishedAt
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: row.tertiary
        }
        Text {
            objectName: "taskDue"
            visible: !row.finished && row.due.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: row.due
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: row.overdue ? Qt.rgba(1, 0.23, 0.19, 0.9) : row.tertiary
        }
    }
}
