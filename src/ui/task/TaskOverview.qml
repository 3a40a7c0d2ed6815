import QtQuick
import QtQuick.Controls
import Didid

// The Overview tab: one scrolling column, at most 720 points wide, of the heading (title
// renamed in place, meta line, blocked line), result, review box, contract, description,
// attachments, subtasks, details and the activity timeline with the composer at its foot.
// The timeline's rows are the list's delegates, made only as they scroll into view.
ListView {
    id: list
    objectName: "taskOverview"
    property string taskId
    property var activity
    property var pageModel
    readonly property alias overview: overviewModel
    readonly property real columnWidth: Math.max(0, Math.min(720, width - 80))
    readonly property real columnX: Math.max(40, (width - columnWidth) / 2)
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    clip: true
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds
    // The page opens at its top and stays there while its sections fill in, until the CEO
    // scrolls.
    property bool pinnedTop: true
    onMovementStarted: pinnedTop = false
    onMovementEnded: pinnedTop = atYBeginning
    model: activity
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    TaskOverviewModel {
        id: overviewModel
        taskId: list.taskId
        dark: ThemePalette.isDark
    }

    header: Item {
        width: list.width
        height: sections.implicitHeight + 30 + 6
        onHeightChanged: if (list.pinnedTop) Qt.callLater(list.positionViewAtBeginning)
        Column {
            id: sections
            x: list.columnX
            y: 30
            width: list.columnWidth
            spacing: 36

            // ---- Heading
            Column {
                width: parent.width
                spacing: 10

                Text {
                    objectName: "taskTitle"
                    visible: !overviewModel.editingTitle
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: overviewModel.title
                    textFormat: Text.PlainText
                    font: Tokens.cardTitle
                    color: ThemePalette.primary
                    HoverHandler { id: titleHover }
                    PlainTip.visible: titleHover.hovered
                    PlainTip.delay: 800
                    PlainTip.text: "Click to rename"
                    TapHandler {
                        onTapped: {
                            overviewModel.beginTitle()
                            titleField.forceActiveFocus()
                        }
                    }
                }
                PlainTextArea {
                    id: titleField
                    objectName: "taskTitleField"
                    tabMovesFocus: true
                    visible: overviewModel.editingTitle
                    width: parent.width
                    padding: 0
                    wrapMode: TextEdit.Wrap
                    placeholderText: "Title"
                    textFormat: TextEdit.PlainText
                    font: Tokens.cardTitle
                    color: ThemePalette.primary
                    background: null
                    text: overviewModel.titleDraft
                    onTextChanged: overviewModel.titleDraft = text
                    // Escape is the field's while it has the focus, not the window's.
                    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                    Keys.onEscapePressed: overviewModel.cancelTitle()
                    Keys.onReturnPressed: (event) => { event.accepted = true; overviewModel.saveTitle() }
                    Keys.onEnterPressed: (event) => { event.accepted = true; overviewModel.saveTitle() }
                    onActiveFocusChanged: if (!activeFocus) overviewModel.saveTitle()
                }

                TaskMetaLine { width: parent.width; taskId: list.taskId }

                TextEdit {
                    objectName: "taskBlockedLine"
                    visible: overviewModel.blockedHtml !== ""
                    topPadding: 4
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    text: overviewModel.blockedHtml
                    font: Tokens.font(13)
                    color: ThemePalette.secondary
                    onLinkActivated: (link) => list.pageModel.openLink(link)
                }
            }

            // ---- Result
            Column {
                objectName: "taskResult"
                visible: overviewModel.showsResult
                width: parent.width
                spacing: 8
                TaskSectionHeader {
                    width: parent.width
                    title: "Result"
                    Text {
                        visible: overviewModel.completedText !== ""
                        text: overviewModel.completedText
                        textFormat: Text.PlainText
                        font: Tokens.font(12)
                        color: list.tertiary
                    }
                }
                MarkdownText { width: parent.width; text: overviewModel.result; size: 13.5 }
            }

            // ---- Review
            TaskReviewBox {
                visible: overviewModel.inReview
                width: parent.width
                overview: overviewModel
            }

            // ---- Contract
            Column {
                objectName: "taskContract"
                visible: overviewModel.hasContract
                width: parent.width
                spacing: 6
                TaskSectionHeader { width: parent.width; title: "Contract" }
                Column {
                    width: parent.width
                    Repeater {
                        model: overviewModel.contractRows
                        delegate: TaskFieldRow {
                            required property var modelData
                            width: parent.width
                            label: modelData.label
                            divider: modelData.divider
                            MarkdownText { width: parent.width; text: modelData.value; size: 13 }
                        }
                    }
                }
            }

            // ---- Description
            TaskOverviewDescription {
                width: parent.width
                overview: overviewModel
            }

            TaskAttachmentsSection { width: parent.width; taskId: list.taskId }

            // ---- Subtasks
            Column {
                objectName: "taskSubtasks"
                visible: overviewModel.hasSubtasks
                width: parent.width
                spacing: 6
                TaskSectionHeader { width: parent.width; title: "Subtasks"; count: overviewModel.subtaskCount }
                Column {
                    x: -6
                    width: parent.width + 12
                    spacing: 1
                    Repeater {
                        model: overviewModel.subtasks
                        delegate: TaskLinkRow {
                            required property var model
                            objectName: "subtask_" + model.taskKey
                            width: parent.width
                            link: model
                            onClicked: overviewModel.openSubtask(model.taskId)
                        }
                    }
                }
            }

            TaskDetailsSection { width: parent.width; taskId: list.taskId }

            TaskSectionHeader { objectName: "taskActivityHeader"; width: parent.width; title: "Activity" }
        }
    }

    delegate: TaskActivityRow {
        x: list.columnX
        width: list.columnWidth
        pageModel: list.pageModel
    }

    footer: Item {
        width: list.width
        height: composer.implicitHeight + 8 + 56
        TaskActivityComposer {
            id: composer
            x: list.columnX
            y: 8
            width: list.columnWidth
            overview: overviewModel
        }
    }
}
