import QtQuick
import Didid

// The routed page of a task: a fresh TaskPage for every task id, so another task never
// inherits the last one's tab, edits or activity.
Item {
    id: view
    objectName: "page"
    readonly property string pageType: "TaskDetailView"
    // The routed task, from the shell.
    property string taskId
    readonly property string heading: pages.count > 0 && pages.itemAt(0) ? pages.itemAt(0).heading : "Task"
    readonly property var model: pages.count > 0 && pages.itemAt(0) ? pages.itemAt(0).model : null

    Repeater {
        id: pages
        model: [view.taskId]
        delegate: TaskPage {
            required property string modelData
            width: view.width
            height: view.height
            taskId: modelData
        }
    }
}
