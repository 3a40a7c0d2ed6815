import QtQuick
import QtQuick.Controls
import Didid

// The memory page's delete confirmation, open while the page has a card pending.
Dialog {
    id: dialog
    required property var page
    objectName: "memoryDeleteDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    implicitWidth: 380
    title: "Delete this memory?"
    visible: page.pendingDelete !== ""
    onRejected: page.cancelDelete()
    onClosed: page.cancelDelete()
    PlainLabel {
        width: dialog.availableWidth
        text: "Employees will no longer recall it."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        PlainButton {
            objectName: "memoryDeleteConfirm"
            text: "Delete"
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: dialog.page.confirmDelete()
        }
        PlainButton {
            objectName: "memoryDeleteCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
