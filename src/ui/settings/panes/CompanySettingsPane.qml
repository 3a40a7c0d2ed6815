import QtQuick
import QtQuick.Controls
import Didid

// The Workspace pane: the open workspace's name, mission, theme, chief of staff,
// projects, spend, reply limit and archiving. It shows what the snapshot holds; every
// change is a field-level write of its view model.
Column {
    id: root
    objectName: "companySettingsPane"
    width: parent ? parent.width : 700
    spacing: 34

    WorkspaceSettingsModel { id: pane }

    SettingsPaneHeader { title: "Workspace" }

    SettingsNote {
        visible: !pane.hasCompany
        text: "Open a workspace to change its settings."
    }

    SettingsGroup {
        visible: pane.hasCompany
        SettingRow {
            label: "Name"
            CommitTextField {
                objectName: "workspaceNameField"
                width: Math.min(240, root.width)
                placeholder: "Workspace name"
                value: pane.name
                // A workspace keeps its name: a cleared field shows the stored one again.
                onCommit: (text) => text.length === 0 ? edit.text = pane.name : pane.commitName(text)
            }
        }
        SettingBlock {
            label: "What it's for"
            caption: "Every employee reads this. Be concrete about what the team does and for whom."
            CommitTextEditor {
                objectName: "workspaceMissionEditor"
                width: parent ? parent.width : 400
                minHeight: 72
                placeholder: "What are we building, and for whom?"
                value: pane.mission
                onCommit: (text) => pane.commitMission(text)
            }
        }
        SettingRow {
            label: "Theme"
            caption: "Colours, grain and light or dark mode. Projects can have a colour of their own."
            Row {
                spacing: 10
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: -4
                    Repeater {
                        model: pane.swatches
                        Rectangle {
                            objectName: "themeSwatch"
                            width: 14
                            height: 14
                            radius: 7
                            color: modelData
                            border.width: 1
                            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.15)
                        }
                    }
                }
                SettingsButton { objectName: "editThemeButton"; text: "Edit theme\u2026"; onClicked: pane.editTheme() }
            }
        }
        SettingRow {
            label: "Chief of Staff"
            caption: pane.chiefCaption
            SettingsButton {
                objectName: "openChiefButton"
                visible: pane.chiefId !== ""
                text: "Open profile"
                onClicked: pane.openChief()
            }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany
        title: "Projects"
        footer: "Each project is a folder with its own board, docs, memory and chats. The team is shared across all of them."
        trailing: SettingsButton { objectName: "newProjectButton"; text: "New project\u2026"; onClicked: pane.newProject() }
        Repeater {
            model: pane.projects
            SettingRow {
                objectName: "workspaceProjectRow"
                label: model.name
                caption: model.caption
                Row {
                    spacing: 8
                    SettingsButton { text: "Edit\u2026"; onClicked: pane.editProject(model.projectId) }
                    SettingsButton {
                        objectName: "archiveProjectButton"
                        visible: model.canArchive
                        enabled: !model.busy
                        text: "Archive"
                        onClicked: pane.archiveProject(model.projectId)
                    }
                }
            }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany
        title: "Usage"
        footer: "For your information; nothing is capped."
        SettingRow {
            label: "Spent today"
            SettingValue { text: pane.spentToday }
        }
        SettingRow {
            label: "Spent this month"
            SettingValue { text: pane.spentThisMonth }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany
        title: "Conversations"
        SettingRow {
            label: "Reply limit per thread"
            caption: "Stops two agents passing a thread back and forth forever. You get an Inbox item when it trips."
            SettingsStepper {
                objectName: "hopCapStepper"
                value: pane.hopCap
                onStepped: (by) => pane.setHopCap(pane.hopCap + by)
            }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany
        SettingRow {
            label: "Archive workspace"
            caption: "Stops every employee and hides this workspace. Its files stay on disk."
            SettingsButton {
                objectName: "archiveWorkspaceButton"
                text: "Archive\u2026"
                destructive: true
                onClicked: archiveConfirm.open()
            }
        }
    }

    PaneConfirm {
        id: archiveConfirm
        title: pane.archiveTitle
        message: pane.archiveMessage
        actionText: "Archive Workspace"
        actionName: "archiveWorkspaceConfirm"
        onConfirmed: pane.archiveWorkspace()
    }
}
