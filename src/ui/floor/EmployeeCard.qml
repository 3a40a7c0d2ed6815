import QtQuick
import QtQuick.Controls
import Didid

// One employee on the Floor: avatar, name and title with the status word (pause or
// resume and the split view while hovered), what they are doing now, and their task with
// the running sub-agents. A click opens their page; the context menu messages, pins or
// hires a report. Everything shown is the model's row; every action is the model's.
Item {
    id: card
    required property FloorModel floor
    required property string employeeId
    required property string name
    required property string title
    required property var avatar
    required property string status
    required property string statusWord
    required property bool resumable
    required property bool pinned
    required property string activityLead
    required property int activityTone
    required property string activityRest
    required property string taskKey
    required property string taskTitle
    required property int subagents
    required property string subagentHelp

    objectName: "floorCard_" + employeeId
    readonly property bool hovering: hover.hovered
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    readonly property color emphasised: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.85)
    implicitHeight: content.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, card.hovering ? 0.065 : 0.035)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, card.hovering ? 0.1 : 0.055)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler {
        id: opener
        onTapped: card.floor.openEmployee(card.employeeId)
    }
    // Keys typed before the button is let go reach the chat the click opens.
    PressKeys { pressed: opener.pressed }
    // Resting on the card makes the employee's page ahead, hidden: the click shows it made.
    PointerRest {
        resting: card.hovering
        onTriggered: card.floor.prepareEmployee(card.employeeId)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup(card, point.position)
    }

    Column {
        id: content
        x: 16
        y: 14
        width: card.width - 32
        spacing: 12

        Item {
            width: parent.width
            height: 36

            StatusAvatar {
                id: face
                anchors.verticalCenter: parent.verticalCenter
                name: card.name
                avatar: card.avatar
                status: card.status
                size: 34
            }
            Column {
                anchors.left: face.right
                anchors.leftMargin: 11
                anchors.right: trailing.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "floorCardName"
                    width: parent.width
                    text: card.name
                    textFormat: Text.PlainText
                    font: Tokens.font(13.5, Font.DemiBold)
                    color: ThemePalette.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: ThemePalette.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: card.hovering ? buttons.width : word.implicitWidth
                height: 22
                Row {
                    id: buttons
                    anchors.right: parent.right
                    opacity: card.hovering ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { QuickMotion {} }
                    FloorIconButton {
                        objectName: "floorPause"
                        symbol: card.resumable ? "play.fill" : "pause.fill"
                        help: card.resumable ? "Resume" : "Pause"
                        onClicked: card.floor.pauseOrResume(card.employeeId)
                    }
                    FloorIconButton {
                        objectName: "floorSplit"
                        symbol: "rectangle.split.2x1"
                        help: "Open in split view"
                        onClicked: card.floor.openSplit(card.employeeId)
                    }
                }
                Text {
                    id: word
                    textFormat: Text.PlainText
                    objectName: "floorStatusWord"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.statusWord
                    // Fades for the hover alone: a status that comes and goes with every
                    // turn shows at once, drawing one frame.
                    opacity: card.hovering ? 0 : 1
                    visible: opacity > 0 && card.statusWord !== ""
                    Behavior on opacity { QuickMotion {} }
                    font: Tokens.font(11.5)
                    color: ThemePalette.secondary
                    maximumLineCount: 1
                }
            }
        }

        // What they are doing: the lead in its tone, then (waiting on the CEO) the detail
        // in the secondary colour right after it, both plain text.
        Item {
            id: activity
            width: parent.width
            height: Math.max(36, rest.visible ? rest.contentHeight : lead.contentHeight)
            Text {
                id: lead
                objectName: "floorActivity"
                // Beside the detail the lead is one line as long as its text; measured apart,
                // as a wrapped text's own width would feed back into its layout.
                width: rest.visible ? Math.min(Math.ceil(leadMetrics.advanceWidth), parent.width) : parent.width
                text: card.activityLead
                textFormat: Text.PlainText
                font: Tokens.font(12.5)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(lineMetrics.height + 1.5)
                color: card.activityTone === 0 ? card.emphasised : card.activityTone === 1 ? ThemePalette.secondary : card.tertiary
            }
            Text {
                id: rest
                objectName: "floorActivityRest"
                visible: card.activityRest !== ""
                width: parent.width
                text: card.activityRest
                textFormat: Text.PlainText
                font: Tokens.font(12.5)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.ceil(lineMetrics.height + 1.5)
                color: ThemePalette.secondary
                onLineLaidOut: (line) => {
                    if (line.number !== 0) return
                    line.x = leadMetrics.advanceWidth
                    line.width = Math.max(0, line.width - leadMetrics.advanceWidth)
                }
            }
            FontMetrics { id: lineMetrics; font: lead.font }
            TextMetrics { id: leadMetrics; font: lead.font; text: card.activityLead }
        }

        Item {
            width: parent.width
            height: 20
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.taskKey === ""
                text: "No open tasks"
                font: Tokens.font(12)
                color: card.tertiary
            }
            Row {
                id: task
                objectName: "floorCardTask"
                visible: card.taskKey !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (badge.visible ? badge.width + 8 : 0)
                spacing: 6
                Text {
                    id: key
                    anchors.baseline: taskTitle.baseline
                    text: card.taskKey
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: card.tertiary
                }
                Text {
                    id: taskTitle
                    width: Math.max(0, task.width - key.width - 6)
                    text: card.taskTitle
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: ThemePalette.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                HoverHandler { id: taskHover }
                PlainTip.visible: taskHover.hovered
                PlainTip.text: card.taskKey + " \u00b7 " + card.taskTitle
                PlainTip.delay: 600
            }
            Rectangle {
                id: badge
                objectName: "floorSubagents"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: scale > 0.01
                scale: card.subagents > 0 ? 1 : 0.00001
                opacity: card.subagents > 0 ? 1 : 0
                Behavior on scale { SpringMotion {} }
                Behavior on opacity { QuickMotion {} }
                width: badgeRow.implicitWidth + 14
                height: 20
                radius: 10
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        id: sparkles
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "sparkles"
                        size: 9.5
                        font.weight: Font.DemiBold
                        color: ThemePalette.secondary
                        opacity: sparklesPulse.value
                        PulseFade {
                            id: sparklesPulse
                            target: sparkles
                            running: card.subagents > 0 && Motion.enabled
                                     && Motion.seen(sparkles.visible, sparkles.Window.visibility)
                            to: 0.35
                            duration: 700
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(card.subagents)
                        font: Tokens.font(11, Font.DemiBold)
                        color: ThemePalette.secondary
                    }
                }
                HoverHandler { id: badgeHover }
                PlainTip.visible: badgeHover.hovered && card.subagents > 0
                PlainTip.text: card.subagentHelp
                PlainTip.delay: 600
            }
        }
    }

    PlainMenu {
        id: menu
        PlainMenuItem {
            objectName: "floorMenuMessage"
            text: "Message"
            onTriggered: card.floor.openEmployee(card.employeeId)
        }
        PlainMenuItem {
            objectName: "floorMenuPin"
            text: card.pinned ? "Unpin" : "Pin to sidebar"
            onTriggered: card.floor.togglePin(card.employeeId)
        }
        PlainMenuItem {
            objectName: "floorMenuHireReport"
            text: "Hire a report"
            onTriggered: card.floor.hireReport(card.employeeId)
        }
    }
}
