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

    PaneHeader {
        title: "Repositories"
        PaneButton {
            objectName: "addRepositoryButton"
            visible: pane.hasCompany
            enabled: !pane.adding
            text: pane.adding ? "Adding\u2026" : "Add repository\u2026"
            onClicked: pane.addRepository()
        }
    }

    PaneNote {
        visible: !pane.hasCompany
        text: "Repositories belong to a workspace. Open one to add them."
    }
    PaneNote {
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
                    PanePathText { width: parent.width; path: model.displayPath; fullPath: model.path }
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
                    PaneButton { text: "Show in File Manager"; onClicked: pane.reveal(section.repoId) }
                    PaneButton {
                        objectName: "removeRepositoryButton"
                        text: "Remove\u2026"
                        destructive: true
                        enabled: !model.busy
                        onClicked: removeConfirm.open()
                    }
                }
            }

            PaneGroup {
                PaneRow {
                    label: "Files to copy"
                    caption: "Untracked files copied into each new worktree, as comma-separated patterns."
                    PaneTextField {
                        objectName: "repoPatternsField"
                        width: 220
                        mono: true
                        placeholderText: ".env, .env.*"
                        value: model.patterns
                        onCommitted: (text) => pane.commitPatterns(section.repoId, text)
                    }
                }
                PaneBlock {
                    label: "Setup script"
                    caption: "Runs in each new worktree before work starts, for example to install dependencies."
                    PaneTextEditor {
                        objectName: "repoScriptEditor"
                        mono: true
                        minHeight: 56
                        placeholderText: "npm install"
                        value: model.script
                        onCommitted: (text) => pane.commitScript(section.repoId, text)
                    }
                }
                PaneRow {
                    label: "Ask before opening pull requests"
                    caption: "Employees check with you in the Inbox first."
                    PaneToggle {
                        objectName: "repoApprovalToggle"
                        value: model.prApproval
                        enabled: !model.busy
                        onChangedTo: (on) => pane.setApproval(section.repoId, on)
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
