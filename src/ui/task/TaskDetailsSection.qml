import QtQuick
import QtQuick.Controls
import Didid

// The task's Details: labels (saved on Return or on leaving the field), dependencies with
// an add menu, parent, repository, branch, pull request, creator and delegator.
Column {
    id: root
    property string taskId
    readonly property TaskDetailsModel details: TaskDetailsModel { taskId: root.taskId }
    readonly property color tertiary: Qt.rgba(ThemePalette.secondary.r, ThemePalette.secondary.g,
                                               ThemePalette.secondary.b, 0.55)
    spacing: 6

    // A labelled row of the page's field kit, with a hairline above all but the first.
    component FieldRow: TaskFieldRow {
        divider: true
        width: parent ? parent.width : 0
    }
    component FieldText: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: Tokens.font(12.5, Font.Normal)
        color: ThemePalette.primary
    }

    TaskSectionHeader { width: root.width; title: "Details" }
    Column {
        width: root.width
        spacing: 0

        FieldRow {
            label: "Labels"
            divider: false
            PlainTextField {
                id: labelsField
                objectName: "labelsField"
                width: parent.width
                text: root.details.labelsDraft
                placeholderText: "None"
                background: null
                leftPadding: 0
                font: Tokens.font(12.5, Font.Normal)
                color: ThemePalette.primary
                onTextEdited: root.details.labelsDraft = text
                onActiveFocusChanged: root.details.labelsFocused = activeFocus
                onAccepted: root.details.saveLabels()
                PlainTip.visible: hovered
                PlainTip.text: "Comma-separated labels"
                PlainTip.delay: 600
            }
        }
        FieldRow {
            label: "Depends on"
            Column {
                width: parent.width
                spacing: 2
                Repeater {
                    model: root.details.dependencies
                    delegate: TaskLinkRow {
                        required property var model
                        objectName: "dependencyRow"
                        x: -6
                        width: parent.width + 12
                        compact: true
                        removable: true
                        link: model
                        onClicked: root.details.openTask(model.taskId)
                        onRemoveClicked: root.details.removeDependency(model.taskId)
                    }
                }
                TaskInlineMenu {
                    objectName: "addDependency"
                    x: -5
                    help: "Hold this task until another one is done"
                    menu: dependencyMenu
                    Text {
                        objectName: "addDependencyText"
                        text: root.details.dependencies.count === 0 ? "Nothing" : "Add another…"
                        textFormat: Text.PlainText
                        font: Tokens.font(12.5, Font.Normal)
                        color: root.details.dependencies.count === 0 ? root.tertiary : ThemePalette.secondary
                    }
                    PlainMenu {
                        id: dependencyMenu
                        TaskInlineMenuItem {
                            text: "No other open tasks"
                            pickerEntry: false
                            enabled: false
                            visible: root.details.candidates.length === 0
                            height: visible ? implicitHeight : 0
                        }
                        Instantiator {
                            model: root.details.candidates
                            delegate: TaskInlineMenuItem {
                                required property var modelData
                                pickerEntry: false
                                text: modelData.text
                                onTriggered: root.details.addDependency(modelData.id)
                            }
                            onObjectAdded: (index, object) => dependencyMenu.insertItem(index + 1, object)
                            onObjectRemoved: (index, object) => dependencyMenu.removeItem(object)
                        }
                    }
                }
            }
        }
        FieldRow {
            label: "Part of"
            visible: root.details.parentTask.taskId !== undefined
            height: visible ? implicitHeight : 0
            TaskLinkRow {
                objectName: "parentRow"
                x: -6
                width: parent.width + 12
                compact: true
                link: root.details.parentTask
                onClicked: root.details.openTask(root.details.parentTask.taskId)
            }
        }
        FieldRow {
            label: "Repository"
            TaskInlineMenu {
                objectName: "repoMenu"
                x: -5
                enabled: !root.details.hasWorktree
                help: root.details.repoHelp
                menu: repoChoices
                Text {
                    objectName: "repoText"
                    text: root.details.repoName.length > 0 ? root.details.repoName : "None"
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5, Font.Normal)
                    color: root.details.repoName.length > 0 ? ThemePalette.primary : root.tertiary
                }
                PlainMenu {
                    id: repoChoices
                    TaskInlineMenuItem {
                        text: "None"
                        current: root.details.repoId === ""
                        onTriggered: root.details.setRepo("")
                    }
                    PlainMenuSeparator {
                        visible: root.details.repos.length > 0
                        height: visible ? implicitHeight : 0
                    }
                    Instantiator {
                        model: root.details.repos
                        delegate: TaskInlineMenuItem {
                            required property var modelData
                            text: modelData.name
                            current: root.details.repoId === modelData.id
                            onTriggered: root.details.setRepo(modelData.id)
                        }
                        onObjectAdded: (index, object) => repoChoices.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => repoChoices.removeItem(object)
                    }
                }
            }
        }
        FieldRow {
            label: "Branch"
            visible: root.details.hasWorktree
            height: visible ? implicitHeight : 0
            Text {
                objectName: "branchText"
                width: Math.min(implicitWidth, parent.width)
                text: root.details.branchText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: Tokens.monoFamily
                font.pixelSize: 13
                color: ThemePalette.primary
                HoverHandler { id: branchHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: root.details.openWorktree() }
                PlainTip.visible: branchHover.hovered
                PlainTip.text: root.details.branchHelp
            }
        }
        FieldRow {
            label: "Pull request"
            visible: root.details.prText.length > 0
            height: visible ? implicitHeight : 0
            Text {
                objectName: "prLink"
                width: Math.min(implicitWidth, parent.width)
                text: root.details.prText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: Tokens.font(12.5, Font.Normal)
                color: ThemePalette.primary
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Qt.rgba(ThemePalette.secondary.r, ThemePalette.secondary.g, ThemePalette.secondary.b, 0.4)
                }
                HoverHandler { id: prHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: root.details.openPullRequest() }
                PlainTip.visible: prHover.hovered
                PlainTip.text: root.details.prAddress
            }
        }
        FieldRow {
            label: "Created"
            FieldText { objectName: "createdText"; text: root.details.createdText }
        }
        FieldRow {
            label: "Delegated by"
            visible: root.details.delegatedText.length > 0
            height: visible ? implicitHeight : 0
            FieldText { objectName: "delegatedText"; text: root.details.delegatedText }
        }
    }
}
