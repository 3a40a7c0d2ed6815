import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// A task's Changes tab: its worktree's branch and base, what differs from the base, and
// commit, pull request and removal; or, without a worktree, how to get one.
Item {
    id: tab
    objectName: "taskChangesTab"
    property string taskId
    readonly property alias model: changes

    readonly property color addedTint: Qt.rgba(0.25, 0.72, 0.40, 1)
    readonly property color removedTint: Qt.rgba(0.92, 0.33, 0.33, 1)

    TaskChangesModel {
        id: changes
        taskId: tab.taskId
        onCommitted: commitDialog.close()
        onRemoved: removeDialog.close()
    }

    // ---- Without a worktree
    ColumnLayout {
        objectName: "changesNoWorktree"
        visible: changes.found && !changes.hasWorktree
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 380)
        spacing: 8

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "No worktree yet"
            textFormat: Text.PlainText
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            objectName: "changesNoWorktreeText"
            Layout.fillWidth: true
            text: changes.noWorktreeText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: Tokens.font(13)
            color: ThemePalette.secondary
        }
        ProfileFilledButton {
            objectName: "changesStart"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: changes.busy ? "" : changes.startTitle
            enabled: !changes.busy
            onClicked: changes.startWork()
            PlainTip.visible: startHover.hovered && !changes.busy
            PlainTip.text: changes.startHelp
            HoverHandler { id: startHover }
            BusyIndicator {
                anchors.centerIn: parent
                width: 16; height: 16
                visible: changes.busy
                running: visible
            }
        }
    }

    // ---- With a worktree
    ColumnLayout {
        visible: changes.hasWorktree
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "changesToolbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 12

            RowLayout {
                spacing: 6
                PlainTip.visible: branchHover.hovered
                PlainTip.text: changes.worktreePath
                HoverHandler { id: branchHover }
                Text {
                    objectName: "changesBranch"
                    Layout.maximumWidth: tab.width * 0.35
                    text: changes.branch
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: Tokens.monoFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: ThemePalette.primary
                }
                Text {
                    objectName: "changesBase"
                    text: "from " + changes.baseBranch
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
            }
            RowLayout {
                objectName: "changesSummary"
                visible: changes.showsSummary
                spacing: 5
                Text {
                    objectName: "changesFiles"
                    text: changes.filesText
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: ThemePalette.secondary
                }
                Text {
                    objectName: "changesAdditions"
                    text: changes.additionsText
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: tab.addedTint
                }
                Text {
                    objectName: "changesDeletions"
                    text: changes.deletionsText
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: tab.removedTint
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            RowLayout {
                spacing: 2
                ProfileTextButton {
                    objectName: "changesRefresh"
                    text: "Refresh"
                    size: 12.5
                    enabled: !changes.loading
                    onClicked: changes.refresh()
                    PlainTip.visible: refreshHover.hovered
                    PlainTip.text: "Reload the diff"
                    HoverHandler { id: refreshHover }
                }
                ProfileTextButton {
                    objectName: "changesViewPR"
                    visible: changes.pullRequestLink !== ""
                    text: "View pull request"
                    size: 12.5
                    onClicked: changes.openPullRequestLink()
                    PlainTip.visible: viewHover.hovered
                    PlainTip.text: changes.pullRequestLink
                    HoverHandler { id: viewHover }
                }
                ProfileTextButton {
                    objectName: "changesOpenPR"
                    visible: changes.pullRequestLink === "" && changes.canOpenPullRequests
                    text: "Open PR\u2026"
                    size: 12.5
                    enabled: !changes.busy
                    onClicked: prSheet.open()
                    PlainTip.visible: openHover.hovered
                    PlainTip.text: "Push the branch and open a pull request"
                    HoverHandler { id: openHover }
                }
                ProfileTextButton {
                    objectName: "changesRemove"
                    text: "Remove worktree\u2026"
                    size: 12.5
                    enabled: !changes.busy
                    onClicked: removeDialog.open()
                    PlainTip.visible: removeHover.hovered
                    PlainTip.text: "Remove the worktree (the branch is kept)"
                    HoverHandler { id: removeHover }
                }
            }
            ProfileFilledButton {
                objectName: "changesCommitAll"
                text: "Commit all\u2026"
                enabled: !changes.busy
                opacity: enabled ? 1 : 0.4
                onClicked: {
                    changes.prepareCommit()
                    commitDialog.open()
                }
                PlainTip.visible: commitHover.hovered
                PlainTip.text: "Stage and commit every change in the worktree"
                HoverHandler { id: commitHover }
            }
        }
        PageHairline { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "changesLoading"
                anchors.centerIn: parent
                width: 20; height: 20
                visible: changes.content === "loading"
                running: visible
            }
            ColumnLayout {
                objectName: "changesFailed"
                visible: changes.content === "failed"
                anchors.centerIn: parent
                width: Math.min(parent.width - 60, 460)
                spacing: 8
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Couldn't load the diff"
                    textFormat: Text.PlainText
                    font: Tokens.font(15, Font.DemiBold)
                    color: ThemePalette.primary
                }
                TextEdit {
                    objectName: "changesError"
                    Layout.fillWidth: true
                    text: changes.error
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignHCenter
                    font.family: Tokens.monoFamily
                    font.pixelSize: 12
                    color: ThemePalette.secondary
                }
                ProfileTextButton {
                    objectName: "changesTryAgain"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: "Try again"
                    size: 12.5
                    onClicked: changes.refresh()
                }
            }
            DiffView {
                objectName: "changesDiff"
                visible: changes.content === "diff"
                anchors.fill: parent
                document: changes.document
            }
            ColumnLayout {
                objectName: "changesEmpty"
                visible: changes.content === "empty"
                anchors.centerIn: parent
                width: Math.min(parent.width, 380)
                spacing: 6
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No changes yet"
                    textFormat: Text.PlainText
                    font: Tokens.font(15, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    Layout.fillWidth: true
                    text: changes.emptyNote
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font: Tokens.font(13)
                    color: ThemePalette.secondary
                }
            }
        }
    }

    // ---- Dialogs: they belong to the worktree and close with it.
    Connections {
        target: changes
        // The field follows the model when the model changes it ("Commit all…", a commit).
        function onCommitMessageChanged() {
            if (messageField.text !== changes.commitMessage) messageField.text = changes.commitMessage
        }
        function onTaskChanged() {
            if (!changes.hasWorktree) {
                commitDialog.close()
                removeDialog.close()
                prSheet.close()
            }
        }
    }

    Dialog {
        id: commitDialog
        objectName: "commitDialog"
        anchors.centerIn: parent
        modal: true
        implicitWidth: 420
        title: "Commit all changes"
        onOpened: messageField.forceActiveFocus()
        ColumnLayout {
            width: commitDialog.availableWidth
            spacing: 10
            PlainLabel {
                Layout.fillWidth: true
                text: changes.commitNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            PlainTextField {
                id: messageField
                objectName: "commitMessageField"
                Layout.fillWidth: true
                placeholderText: "Commit message"
                text: changes.commitMessage
                onTextEdited: changes.commitMessage = text
            }
        }
        footer: DialogButtonBox {
            PlainButton {
                objectName: "commitConfirm"
                text: "Commit"
                enabled: !changes.busy
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                // The alert closes once the commit went through; a failure is a toast and
                // keeps the message.
                onClicked: changes.commit()
            }
            PlainButton {
                objectName: "commitCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeDialog"
        anchors.centerIn: parent
        modal: true
        implicitWidth: 420
        title: changes.removeTitle
        header: DialogTitle { text: changes.removeTitle }
        PlainLabel {
            width: removeDialog.availableWidth
            text: "The branch is kept. Uncommitted changes are saved as a patch file."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PlainButton {
                objectName: "removeConfirm"
                text: "Remove worktree"
                enabled: !changes.busy
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: changes.removeWorktree()
            }
            PlainButton {
                objectName: "removeCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    TaskPullRequestSheet {
        id: prSheet
        anchors.centerIn: parent
        taskId: tab.taskId
    }
}
