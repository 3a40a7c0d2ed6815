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

    PaneHeader { title: "Workspace" }

    PaneNote {
        visible: !pane.hasCompany
        text: "Open a workspace to change its settings."
    }

    PaneGroup {
        visible: pane.hasCompany
        PaneRow {
            label: "Name"
            PaneTextField {
                objectName: "workspaceNameField"
                width: 240
                placeholderText: "Workspace name"
                value: pane.name
                onCommitted: (text) => pane.commitName(text)
            }
        }
        PaneBlock {
            label: "What it's for"
            caption: "Every employee reads this. Be concrete about what the team does and for whom."
            PaneTextEditor {
                objectName: "workspaceMissionEditor"
                minHeight: 72
                placeholderText: "What are we building, and for whom?"
                value: pane.mission
                onCommitted: (text) => pane.commitMission(text)
            }
        }
        PaneRow {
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
                PaneButton { objectName: "editThemeButton"; text: "Edit theme\u2026"; onClicked: pane.editTheme() }
            }
        }
        PaneRow {
            label: "Chief of Staff"
            caption: pane.chiefCaption
            PaneButton {
                objectName: "openChiefButton"
                visible: pane.chiefId !== ""
                text: "Open profile"
                onClicked: pane.openChief()
            }
        }
    }

    PaneGroup {
        visible: pane.hasCompany
        title: "Projects"
        footer: "Each project is a folder with its own board, docs, memory and chats. The team is shared across all of them."
        trailing: PaneButton { objectName: "newProjectButton"; text: "New project\u2026"; onClicked: pane.newProject() }
        Repeater {
            model: pane.projects
            PaneRow {
                objectName: "workspaceProjectRow"
                label: model.name
                caption: model.caption
                PaneButton { text: "Edit\u2026"; onClicked: pane.editProject(model.projectId) }
                PaneButton {
                    objectName: "archiveProjectButton"
                    visible: model.canArchive
                    enabled: !model.busy
                    text: "Archive"
                    onClicked: pane.archiveProject(model.projectId)
                }
            }
        }
    }

    PaneGroup {
        visible: pane.hasCompany
        title: "Usage"
        footer: "For your information; nothing is capped."
        PaneRow {
            label: "Spent today"
            Text { text: pane.spentToday; textFormat: Text.PlainText; font: Tokens.font(13); color: ThemePalette.secondary }
        }
        PaneRow {
            label: "Spent this month"
            Text { text: pane.spentThisMonth; textFormat: Text.PlainText; font: Tokens.font(13); color: ThemePalette.secondary }
        }
    }

    PaneGroup {
        visible: pane.hasCompany
        title: "Conversations"
        PaneRow {
            label: "Reply limit per thread"
            caption: "Stops two agents passing a thread back and forth forever. You get an Inbox item when it trips."
            Row {
                spacing: 8
                Text {
                    objectName: "hopCapValue"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(pane.hopCap)
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                }
                PaneButton {
                    objectName: "hopCapDown"
                    text: "\u2212"
                    enabled: pane.hopCap > 1
                    onClicked: pane.setHopCap(pane.hopCap - 1)
                }
                PaneButton {
                    objectName: "hopCapUp"
                    text: "+"
                    enabled: pane.hopCap < 30
                    onClicked: pane.setHopCap(pane.hopCap + 1)
                }
            }
        }
    }

    PaneGroup {
        visible: pane.hasCompany
        PaneRow {
            label: "Archive workspace"
            caption: "Stops every employee and hides this workspace. Its files stay on disk."
            PaneButton {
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
