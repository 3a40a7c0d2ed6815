import QtQuick
import QtQuick.Controls
import Didid

// One task on the board: key and signs (needs you, coding work, priority), the title in up
// to three lines, the first three labels and how many more, and the assignee, subtask count
// and due date. Read-only: the board gives it its values and handles the click, the drag
// and the drop. The task's key, title, labels and the assignee's name are plain text.
// The board's own card derives from it, so the model's values land in these properties
// without a copy.
Item {
    id: card
    objectName: "taskCard"

    property string taskId
    property string taskKey
    property string title
    property int priority: 2
    property var labels: []
    // Empty when the task is unassigned or its assignee is not among the employees.
    property string assigneeName
    property string status
    property bool needsYou: false
    // The task has a repository; hasPr alone draws no sign.
    property bool coding: false
    property bool hasPr: false
    property int progressDone: 0
    property int progressTotal: 0
    // Empty when the task has no due date.
    property string dueText
    property bool overdue: false
    // Optional: the reason shown with "Needs you: ", the due tooltip when not overdue (else
    // "Due " and dueText), and whether a dragged card aims just above this one.
    property string blockedReason
    property string dueTip
    // The assignee's avatar and the card's accessible name, both made by the board's model.
    property var assigneeAvatar: ({})
    property string accessibleName
    property bool dropBefore: false
    readonly property Item body: proper
    signal clicked()

    readonly property bool hovering: cardHover.hovered
    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    readonly property color red: Qt.rgba(1, 0.23, 0.19, 1)
    // Most cards have no coding work: they ask for no sign.
    readonly property var codingSign: coding ? TaskCards.codingSign(coding, hasPr) : ({ symbol: "", tooltip: "", tint: "" })
    readonly property string progressText: TaskCards.progress(progressDone, progressTotal)
    readonly property bool assigned: assigneeName.length > 0

    implicitWidth: 248
    implicitHeight: stack.implicitHeight

    HoverHandler { id: cardHover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.clicked() }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: card.clicked()

    Column {
        id: stack
        width: card.width

        DropIndicator {
            width: parent.width
            visible: card.dropBefore
        }
        Item {
            width: 1
            height: card.dropBefore ? 6 : 0
        }

        Item {
            id: proper
            objectName: "taskCardBody"
            width: parent.width
            height: rows.implicitHeight + 20
            // Cancelled tasks are dimmed; the marker above stays as it is.
            opacity: card.status === "cancelled" ? 0.6 : 1
            transform: Translate { y: card.hovering ? -1 : 0; Behavior on y { QuickMotion {} } }

            Rectangle {
                objectName: "taskCardShadow"
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.bottomMargin: -3
                radius: 10
                color: Qt.rgba(0, 0, 0, 1)
                opacity: card.hovering ? 0.1 : 0
                Behavior on opacity { QuickMotion {} }
            }
            Rectangle {
                objectName: "taskCardFill"
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, card.hovering ? 0.08 : 0.05)
                border.width: 1
                border.color: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, card.hovering ? 0.1 : 0.07)
                Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
            }

            Column {
                id: rows
                x: 11
                y: 10
                width: parent.width - 22
                spacing: 7

                // Head row: key, then at the right end the signs.
                Item {
                    width: parent.width
                    height: Math.max(keyText.implicitHeight, signs.implicitHeight)
                    Text {
                        id: keyText
                        objectName: "taskCardKey"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - signs.width - 4)
                        text: card.taskKey
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: Tokens.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: ThemePalette.secondary
                    }
                    Row {
                        id: signs
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        SymbolIcon {
                            objectName: "taskCardNeedsYou"
                            visible: card.needsYou
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "hand.raised.fill"
                            size: 10.5
                            color: Tokens.employeeStatusColor("waitingOnHuman")
                            HoverHandler { id: needsHover }
                            PlainTip.visible: needsHover.hovered
                            PlainTip.delay: 600
                            PlainTip.text: card.needsYou ? TaskCards.needsYouTooltip(card.blockedReason) : ""
                        }
                        SymbolIcon {
                            objectName: "taskCardCoding"
                            visible: card.codingSign.symbol.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: card.codingSign.symbol
                            size: 10.5
                            font.weight: Font.Medium
                            color: card.codingSign.tint === "inReview" ? Tokens.taskStatusColor("inReview")
                                                                      : ThemePalette.secondary
                            HoverHandler { id: codingHover }
                            PlainTip.visible: codingHover.hovered
                            PlainTip.delay: 600
                            PlainTip.text: card.codingSign.tooltip
                        }
                        TaskPriorityGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            priority: card.priority
                        }
                    }
                }

                Text {
                    objectName: "taskCardTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font: Tokens.font(13, Font.Medium)
                    color: ThemePalette.primary
                }

                Row {
                    objectName: "taskCardLabels"
                    visible: card.labels.length > 0
                    width: parent.width
                    spacing: 4
                    clip: true
                    // As many pills as a card shows, kept: a card the board takes for another
                    // task then makes no pills, it only fills them.
                    Repeater {
                        model: TaskCards.shownLabels()
                        Pill {
                            objectName: "taskCardLabel"
                            required property int index
                            visible: index < card.labels.length
                            anchors.verticalCenter: parent.verticalCenter
                            text: visible ? card.labels[index] : ""
                        }
                    }
                    Text {
                        objectName: "taskCardMoreLabels"
                        visible: text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: TaskCards.moreLabels(card.labels.length)
                        textFormat: Text.PlainText
                        font: Tokens.font(10.5)
                        color: ThemePalette.secondary
                    }
                }

                // Foot row: the assignee at the left, progress and due date at the right.
                Item {
                    width: parent.width
                    height: Math.max(who.implicitHeight, facts.implicitHeight)
                    Row {
                        id: who
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        AvatarView {
                            objectName: "taskCardAvatar"
                            visible: card.assigned
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                            name: card.assigneeName
                            avatar: card.assigneeAvatar
                            HoverHandler { id: avatarHover }
                            PlainTip.visible: avatarHover.hovered
                            PlainTip.delay: 600
                            PlainTip.text: card.assigneeName
                        }
                        SymbolIcon {
                            visible: !card.assigned
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "person.crop.circle.dashed"
                            size: 13
                            color: card.tertiary
                        }
                        Text {
                            objectName: "taskCardUnassigned"
                            visible: !card.assigned
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Unassigned")
                            font: Tokens.font(11)
                            color: card.tertiary
                        }
                    }
                    Row {
                        id: facts
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Row {
                            objectName: "taskCardProgress"
                            visible: card.progressText.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "checklist"
                                size: 10
                                color: ThemePalette.secondary
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "taskCardProgressText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.progressText
                                font: Tokens.font(11, Font.Medium)
                                color: ThemePalette.secondary
                            }
                            HoverHandler { id: progressHover }
                            PlainTip.visible: progressHover.hovered
                            PlainTip.delay: 600
                            PlainTip.text: qsTr("Subtasks done")
                        }
                        Row {
                            objectName: "taskCardDue"
                            visible: card.dueText.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            readonly property color tint: card.overdue ? card.red : ThemePalette.secondary
                            readonly property string tip: card.overdue ? qsTr("Overdue")
                                : card.dueTip.length > 0 ? card.dueTip : qsTr("Due ") + card.dueText
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "calendar"
                                size: 10
                                color: parent.tint
                            }
                            Text {
                                objectName: "taskCardDueText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.dueText
                                textFormat: Text.PlainText
                                font: Tokens.font(11, Font.Medium)
                                color: parent.tint
                            }
                            HoverHandler { id: dueHover }
                            PlainTip.visible: dueHover.hovered
                            PlainTip.delay: 600
                            PlainTip.text: tip
                        }
                    }
                }
            }
        }
    }
}
