import QtQuick
import QtQuick.Controls
import Didid

// The git page's header controls: the task and pull-request buttons or the branch menu,
// the sync slot and the More menu.
Row {
    id: root
    property GitPageModel page
    readonly property GitModel repo: page ? page.active : null
    spacing: 8
    enabled: page ? page.toolbarEnabled : false
    height: 28

    HeaderButton {
        objectName: "openTask"
        visible: root.page && root.page.hasTask
        text: "Open task"
        onClicked: root.page.openTask()
    }
    HeaderButton {
        objectName: "viewPullRequest"
        visible: root.page && root.page.prButton === "view"
        prominent: true
        text: "View pull request"
        onClicked: root.page.viewPullRequest()
    }
    HeaderButton {
        objectName: "openPullRequest"
        visible: root.page && root.page.prButton === "open"
        prominent: true
        text: "Open pull request\u2026"
        onClicked: prSheet.open()
    }
    TaskPullRequestSheet {
        id: prSheet
        parent: Overlay.overlay
        anchors.centerIn: parent
        taskId: root.page ? root.page.taskId : ""
    }
    // The branch menu (project folder only).
    HeaderMenu {
        id: branchMenu
        objectName: "branchMenu"
        visible: root.page && !root.page.hasTask && root.repo && root.repo.isMain
        active: true
        symbol: "arrow.triangle.branch"
        text: root.page ? root.page.branchLabel : ""
        PlainTip.visible: hovered
        PlainTip.text: "Switch branch"
        Instantiator {
            model: root.repo ? root.repo.branches : null
            delegate: PlainMenuItem {
                objectName: "branch_" + model.name
                text: model.name
                checkable: model.isCurrent
                checked: model.isCurrent
                enabled: !model.isCurrent
                onTriggered: root.repo.switchTo(model.name)
            }
            onObjectAdded: (index, object) => branchMenu.menu.insertItem(index, object)
            onObjectRemoved: (index, object) => branchMenu.menu.removeItem(object)
        }
        PlainMenuSeparator {}
        PlainMenuItem {
            objectName: "newBranch"
            text: "New branch…"
            onTriggered: naming.open()
        }
    }
    PlainPopup {
        id: naming
        objectName: "newBranchPopup"
        y: 32
        padding: 12
        onOpened: nameField.forceActiveFocus()
        // A name closed away (Escape, a click elsewhere) is there at the next opening; only
        // creating the branch empties the field.
        contentItem: Row {
            spacing: 8
            PlainTextField {
                id: nameField
                objectName: "branchName"
                width: 200
                placeholderText: "Branch name"
                onAccepted: naming.create()
            }
            PlainButton {
                objectName: "createBranch"
                text: "Create"
                enabled: nameField.text.replace(/^[ \t]+|[ \t]+$/g, "").length > 0
                onClicked: naming.create()
            }
        }
        function create() {
            const name = nameField.text
            nameField.text = ""
            naming.close()
            root.repo.createBranch(name)
        }
    }

    // The sync slot.
    Row {
        objectName: "syncProgress"
        visible: root.page && root.page.syncKind === "progress"
        height: 28
        spacing: 6
        leftPadding: 10
        rightPadding: 10
        BusyIndicator { width: 14; height: 14; anchors.verticalCenter: parent.verticalCenter; running: parent.visible }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.repo ? root.repo.busy : ""
            textFormat: Text.PlainText
            font: Tokens.font(12.5, Font.Normal)
            color: ThemePalette.secondary
        }
    }
    HeaderButton {
        id: syncButton
        objectName: "syncButton"
        visible: root.page && root.page.syncKind !== "" && root.page.syncKind !== "progress"
        text: !root.page ? "" : root.page.syncCount >= 0 ? root.page.syncTitle + "  " + root.page.syncCount : root.page.syncTitle
        PlainTip.visible: hovered
        PlainTip.text: root.page ? root.page.syncHelp : ""
        onClicked: {
            const kind = root.page.syncKind
            if (kind === "pull") root.repo.pull()
            else if (kind === "fetch") root.repo.fetch()
            else root.repo.push()
        }
    }

    HeaderMenu {
        objectName: "gitMore"
        square: true
        iconOnly: true
        symbol: "ellipsis"
        PlainTip.visible: hovered
        PlainTip.text: "More"
        PlainMenuItem { visible: root.repo && root.repo.hasRemote; height: visible ? implicitHeight : 0; text: "Fetch"; onTriggered: root.repo.fetch() }
        PlainMenuItem { visible: root.repo && root.repo.hasRemote; height: visible ? implicitHeight : 0; text: "Pull"; onTriggered: root.repo.pull() }
        PlainMenuItem { visible: root.repo && root.repo.hasRemote; height: visible ? implicitHeight : 0; text: "Push"; onTriggered: root.repo.push() }
        PlainMenuSeparator { visible: root.repo && root.repo.hasRemote; height: visible ? implicitHeight : 0 }
        PlainMenuItem {
            objectName: "revealFolder"
            visible: root.page && !root.page.hasTask
            height: visible ? implicitHeight : 0
            text: "Reveal in File Manager"
            onTriggered: root.page.reveal()
        }
        PlainMenuItem { text: "Open in Terminal"; onTriggered: root.page.openInTerminal() }
        PlainMenuSeparator { visible: root.page && root.page.hasTask; height: visible ? implicitHeight : 0 }
        PlainMenuItem {
            objectName: "removeWorktree"
            visible: root.page && root.page.hasTask
            height: visible ? implicitHeight : 0
            text: "Remove worktree…"
            onTriggered: removeDialog.open()
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeWorktreeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Remove this worktree?"
        PlainLabel {
            width: 360
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Its folder is deleted. Uncommitted changes are saved as a patch first, and the branch is kept unless it's merged."
        }
        footer: DialogButtonBox {
            PlainButton { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            PlainButton { objectName: "confirmRemove"; text: "Remove"; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole; onClicked: { removeDialog.close(); root.page.removeWorktree() } }
        }
    }

}
