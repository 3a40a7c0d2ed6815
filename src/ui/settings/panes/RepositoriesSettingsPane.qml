import QtQuick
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

            // The buttons stand beside the names while the names keep room to be read, and
            // under them on a narrow pane, wrapping there if they must.
            Item {
                id: head
                width: parent.width
                readonly property real buttonsWidth: revealButton.implicitWidth + buttons.spacing + removeButton.implicitWidth
                readonly property bool stacked: width - buttonsWidth - 16 < 220
                height: stacked ? names.height + 12 + buttons.height : Math.max(names.height, buttons.height)
                Column {
                    id: names
                    y: head.stacked ? 0 : Math.max(0, (buttons.height - height) / 2)
                    width: head.stacked ? head.width : head.width - head.buttonsWidth - 16
                    spacing: 4
                    Text {
                        objectName: "repoName"
                        width: parent.width
                        text: model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Tokens.font(15, Font.DemiBold)
                        color: ThemePalette.primary
                    }
                    PathText { objectName: "repoPath"; width: parent.width; path: model.path }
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
                Flow {
                    id: buttons
                    objectName: "repoButtons"
                    x: head.stacked ? 0 : head.width - width
                    y: head.stacked ? names.height + 12 : Math.max(0, (names.height - height) / 2)
                    width: head.stacked ? head.width : head.buttonsWidth
                    spacing: 8
                    SettingsButton {
                        id: revealButton
                        objectName: "revealRepositoryButton"
                        text: "Show in File Manager"
                        onClicked: pane.reveal(section.repoId)
                    }
                    SettingsButton {
                        id: removeButton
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
