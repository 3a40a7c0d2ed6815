import QtQuick
import QtQuick.Layouts
import Didid

// The Repositories pane: the open workspace's git repositories with their worktree
// settings; adding one from a folder and forgetting one. Texts from git show as plain text.
Column {
    id: root
    objectName: "repositoriesSettingsPane"
    width: parent ? parent.width : 700
    spacing: 34

    RepositoriesSettingsModel { id: pane }

    SettingsPaneHeader {
        title: "Repositories"
        SettingsButton {
            objectName: "addRepositoryButton"
            visible: pane.hasCompany
            enabled: !pane.adding
            text: pane.adding ? "Adding\u2026" : "Add repository\u2026"
            onClicked: pane.addRepository()
        }
    }

    SettingsNote {
        visible: !pane.hasCompany
        text: "Repositories belong to a workspace. Open one to add them."
    }
    SettingsNote {
        objectName: "noRepositoriesNote"
        visible: pane.hasCompany && pane.repos.count === 0
        text: "No repositories yet. Add a local git repository so engineers can branch, commit and open pull requests. Employees with a default repository get their own git worktree for each coding task."
    }

    Repeater {
        model: pane.repos
        Column {
            id: section
            objectName: "repoSection"
            property string repoId: model.repoId
            property string repoName: model.name
            width: root.width
            spacing: 8

            RowLayout {
                width: parent.width
                spacing: 16
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        width: parent.width
                        text: model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Tokens.font(15, Font.DemiBold)
                        color: ThemePalette.primary
                    }
                    PathText { width: parent.width; path: model.path }
                    Text {
                        objectName: "repoSummary"
                        width: parent.width
                        text: model.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Tokens.font(12.5)
                        color: ThemePalette.secondary
                    }
                }
                Row {
                    spacing: 8
                    SettingsButton { text: "Show in File Manager"; onClicked: pane.reveal(section.repoId) }
                    SettingsButton {
                        objectName: "removeRepositoryButton"
                        text: "Remove\u2026"
                        destructive: true
                        enabled: !model.busy
                        onClicked: removeConfirm.open()
                    }
                }
            }

            SettingsGroup {
                SettingRow {
                    label: "Files to copy"
                    caption: "Untracked files copied into each new worktree, as comma-separated patterns."
                    CommitTextField {
                        objectName: "repoPatternsField"
                        width: Math.min(220, root.width)
                        mono: true
                        placeholder: ".env, .env.*"
                        value: model.patterns
                        onCommit: (text) => pane.commitPatterns(section.repoId, text)
                    }
                }
                SettingBlock {
                    label: "Setup script"
                    caption: "Runs in each new worktree before work starts, for example to install dependencies."
                    CommitTextEditor {
                        objectName: "repoScriptEditor"
                        width: parent ? parent.width : 400
                        mono: true
                        minHeight: 56
                        placeholder: "npm install"
                        value: model.script
                        onCommit: (text) => pane.commitScript(section.repoId, text)
                    }
                }
                SettingRow {
                    label: "Ask before opening pull requests"
                    caption: "Employees check with you in the Inbox first."
                    SettingsToggle {
                        objectName: "repoApprovalToggle"
                        on: model.prApproval
                        // Another field's write in flight must not swallow a press here.
                        enabled: !model.approvalBusy
                        onToggled: (on) => pane.setApproval(section.repoId, on)
                    }
                }
            }

            PaneConfirm {
                id: removeConfirm
                title: model.removeTitle
                message: model.removeMessage
                actionText: "Remove Repository"
                actionName: "removeRepositoryConfirm"
                onConfirmed: pane.remove(section.repoId)
            }
        }
    }
}
