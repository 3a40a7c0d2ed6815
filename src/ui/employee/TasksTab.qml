import QtQuick
import QtQuick.Controls
import Didid

// The employee's tasks: a header with the counts and "New task", the quick-add field, and
// the four groups (or, with none, the empty state). The groups, counts and the field's
// state are the model's; rows open their task.
Item {
    id: root
    objectName: "tasksTab"
    property string employeeId
    readonly property alias model: tasks

    EmployeeTasksModel {
        id: tasks
        employeeId: root.employeeId
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 28 + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.max(0, Math.min(760, root.width - 64))
            x: (root.width - width) / 2
            y: 28
            spacing: 32

            Column {
                width: column.width
                spacing: 14

                ProfileSectionHeader {
                    x: 8
                    width: parent.width - 8
                    title: "Tasks"
                    caption: tasks.summary
                    ProfileTextButton {
                        objectName: "newTaskButton"
                        visible: !tasks.composing
                        // The header lays out its trailing control by size, shown or not.
                        width: visible ? implicitWidth : 0
                        text: "New task"
                        size: 12.5
                        onClicked: tasks.compose()
                    }
                }

                Item {
                    id: quickAdd
                    objectName: "taskQuickAdd"
                    visible: tasks.composing
                    width: parent.width
                    height: 44
                    opacity: visible ? 1 : 0
                    Behavior on opacity { SpringMotion {} }

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.045)
                        border.width: 1
                        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
                    }
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 8
                        spacing: 10

                        PlainTextField {
                            id: field
                            objectName: "taskTitleField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, parent.width - cancel.width - add.width - 20)
                            padding: 0
                            background: Item {}
                            font: Tokens.font(13.5)
                            color: ThemePalette.primary
                            text: tasks.newTitle
                            onTextEdited: tasks.newTitle = text
                            Keys.onReturnPressed: tasks.create()
                            Keys.onEnterPressed: tasks.create()
                            Keys.onEscapePressed: tasks.discard()
                            FieldPlaceholder { text: tasks.placeholder }
                            Connections {
                                target: quickAdd
                                function onVisibleChanged() { if (quickAdd.visible) field.forceActiveFocus() }
                            }
                        }
                        ProfileTextButton {
                            id: cancel
                            objectName: "taskCancel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Cancel"
                            size: 12.5
                            onClicked: tasks.discard()
                        }
                        ProfileFilledButton {
                            id: add
                            objectName: "taskAdd"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add"
                            enabled: tasks.canAdd
                            opacity: enabled || tasks.creating ? 1 : 0.4
                            onClicked: {
                                tasks.create()
                                field.forceActiveFocus()
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "tasksEmpty"
                visible: tasks.nothing && !tasks.composing
                width: column.width
                topPadding: 70
                spacing: 8
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tasks.emptyTitle
                    textFormat: Text.PlainText
                    font: Tokens.font(15, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    width: Math.min(360, parent.width)
                    x: (parent.width - width) / 2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Give them something with New task, or ask in chat and they'll plan the work themselves."
                    textFormat: Text.PlainText
                    font: Tokens.font(13)
                    color: ThemePalette.secondary
                }
            }

            TasksTabSection {
                objectName: "tasksInProgress"
                width: column.width
                title: "In progress"
                rows: tasks.inProgress
                onOpenTask: (taskId) => tasks.openTask(taskId)
            }
            TasksTabSection {
                objectName: "tasksUpNext"
                width: column.width
                title: "Up next"
                rows: tasks.upNext
                onOpenTask: (taskId) => tasks.openTask(taskId)
            }
            TasksTabSection {
                objectName: "tasksDelegated"
                width: column.width
                title: "Delegated"
                rows: tasks.delegated
                showAssignee: true
                onOpenTask: (taskId) => tasks.openTask(taskId)
            }
            TasksTabSection {
                objectName: "tasksDone"
                width: column.width
                title: "Done recently"
                rows: tasks.done
                more: tasks.doneMore
                moreLabel: tasks.moreLabel
                onMoreClicked: tasks.toggleShowAllDone()
                onOpenTask: (taskId) => tasks.openTask(taskId)
            }
        }
    }
}
