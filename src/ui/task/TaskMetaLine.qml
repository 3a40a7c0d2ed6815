import QtQuick
import QtQuick.Controls
import Didid

// The line under a task's title: its key, then status, assignee, priority and due date,
// each a small menu whose choice is written at once. It shows only what is stored. What
// does not fit goes on to a second line.
Flow {
    id: root
    property string taskId
    readonly property TaskMetaModel meta: TaskMetaModel { taskId: root.taskId }
    readonly property color tertiary: Qt.rgba(ThemePalette.secondary.r, ThemePalette.secondary.g,
                                               ThemePalette.secondary.b, 0.55)
    spacing: 1

    component Dot: Text {
        text: "·"
        textFormat: Text.PlainText
        leftPadding: 1
        rightPadding: 1
        height: statusControl.height
        verticalAlignment: Text.AlignVCenter
        font: Tokens.font(12.5, Font.Normal)
        color: root.tertiary
    }
    component LineText: Text {
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: Tokens.font(12.5, Font.Normal)
        color: ThemePalette.secondary
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }

    // The key can be selected and copied.
    TextEdit {
        objectName: "metaKey"
        height: statusControl.height
        verticalAlignment: TextEdit.AlignVCenter
        text: root.meta.taskKey
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        rightPadding: 4
        font: Tokens.font(12.5, Font.Normal)
        color: ThemePalette.secondary
    }
    Dot {}
    TaskInlineMenu {
        id: statusControl
        objectName: "metaStatus"
        help: "Change status"
        menu: statusMenu
        Rectangle {
            width: 6; height: 6; radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: Tokens.taskStatusColor(root.meta.status)
        }
        LineText { objectName: "metaStatusText"; text: root.meta.statusLabel }
        PlainMenu {
            id: statusMenu
            Instantiator {
                model: root.meta.statuses
                delegate: TaskInlineMenuItem {
                    required property var modelData
                    text: modelData.label
                    current: root.meta.status === modelData.value
                    onTriggered: root.meta.setStatus(modelData.value)
                }
                onObjectAdded: (index, object) => statusMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => statusMenu.removeItem(object)
            }
        }
    }
    Dot {}
    TaskInlineMenu {
        objectName: "metaAssignee"
        help: "Reassign"
        menu: assigneeMenu
        AvatarView {
            visible: root.meta.assigneeKnown
            anchors.verticalCenter: parent.verticalCenter
            size: 15
            name: root.meta.assigneeName
            avatar: root.meta.assigneeAvatar
        }
        LineText { objectName: "metaAssigneeText"; text: root.meta.assigneeName }
        PlainMenu {
            id: assigneeMenu
            TaskInlineMenuItem {
                text: "Unassigned"
                current: root.meta.assigneeId === ""
                onTriggered: root.meta.reassign("")
            }
            PlainMenuSeparator {}
            Instantiator {
                model: root.meta.employees
                delegate: TaskInlineMenuItem {
                    required property var modelData
                    text: modelData.text
                    current: root.meta.assigneeId === modelData.id
                    onTriggered: root.meta.reassign(modelData.id)
                }
                onObjectAdded: (index, object) => assigneeMenu.insertItem(index + 2, object)
                onObjectRemoved: (index, object) => assigneeMenu.removeItem(object)
            }
        }
    }
    Dot {}
    TaskInlineMenu {
        objectName: "metaPriority"
        help: "Change priority"
        menu: priorityMenu
        LineText { objectName: "metaPriorityText"; text: root.meta.priorityText }
        PlainMenu {
            id: priorityMenu
            Instantiator {
                model: root.meta.priorities
                delegate: TaskInlineMenuItem {
                    required property string modelData
                    required property int index
                    text: modelData
                    current: root.meta.priority === index
                    onTriggered: root.meta.setPriority(index)
                }
                onObjectAdded: (index, object) => priorityMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => priorityMenu.removeItem(object)
            }
        }
    }
    Dot {}
    TaskInlineMenu {
        id: dueControl
        objectName: "metaDue"
        help: root.meta.dueHelp
        menu: dueMenu
        LineText {
            objectName: "metaDueText"
            text: root.meta.dueText
            color: root.meta.dueOverdue ? Qt.rgba(1, 0.23, 0.19, 0.85)
                 : root.meta.hasDue ? ThemePalette.secondary : root.tertiary
        }
        PlainMenu {
            id: dueMenu
            TaskInlineMenuItem { text: "Today"; pickerEntry: false; onTriggered: root.meta.setDueIn(0) }
            TaskInlineMenuItem { text: "Tomorrow"; pickerEntry: false; onTriggered: root.meta.setDueIn(1) }
            TaskInlineMenuItem { text: "In a week"; pickerEntry: false; onTriggered: root.meta.setDueIn(7) }
            TaskInlineMenuItem {
                text: "Pick a date…"
                pickerEntry: false
                onTriggered: duePopover.openAt(root.meta.draftDue())
            }
            PlainMenuSeparator {
                visible: root.meta.hasDue
                height: visible ? implicitHeight : 0
            }
            TaskInlineMenuItem {
                text: "Clear due date"
                pickerEntry: false
                visible: root.meta.hasDue
                height: visible ? implicitHeight : 0
                onTriggered: root.meta.clearDue()
            }
        }
        TaskDuePopover {
            id: duePopover
            y: dueControl.height
            onChosen: at => root.meta.setDueAt(at)
        }
    }
}
