import QtQuick
import QtQuick.Controls
import Didid

// The task's attached files as chips, with "Attach files…" and "Attach folder…" (one
// desktop dialog cannot choose both) and a remove cross on each chip.
Column {
    id: root
    property string taskId
    readonly property TaskAttachmentsModel attachments: TaskAttachmentsModel { taskId: root.taskId }
    spacing: 10

    function choose(folders) {
        if (TaskFiles.fixed) {
            root.attachments.attach(TaskFiles.choose("Choose files to attach", folders))
            return
        }
        if (folders) folderDialog.open()
        else fileDialog.open()
    }

    Item {
        width: root.width
        height: Math.max(header.implicitHeight, buttons.implicitHeight)
        Row {
            id: header
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                text: "Attachments"
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                objectName: "attachmentCount"
                visible: root.attachments.paths.length > 0
                text: root.attachments.paths.length
                textFormat: Text.PlainText
                font: Tokens.font(12, Font.Normal)
                color: ThemePalette.secondary
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: -7
            anchors.verticalCenter: parent.verticalCenter
            ProfileTextButton {
                objectName: "attachFiles"
                text: "Attach files…"
                size: 12
                enabled: !root.attachments.busy
                onClicked: root.choose(false)
                PlainTip.visible: hoverFiles.hovered
                PlainTip.text: root.attachments.attachHelp
                HoverHandler { id: hoverFiles }
            }
            ProfileTextButton {
                objectName: "attachFolder"
                text: "Attach folder…"
                size: 12
                enabled: !root.attachments.busy
                onClicked: root.choose(true)
                PlainTip.visible: hoverFolder.hovered
                PlainTip.text: root.attachments.attachHelp
                HoverHandler { id: hoverFolder }
            }
        }
    }
    Text {
        objectName: "attachmentsEmpty"
        visible: root.attachments.paths.length === 0
        text: "Drop files anywhere on this page to attach them."
        textFormat: Text.PlainText
        font: Tokens.font(13, Font.Normal)
        color: Qt.rgba(ThemePalette.secondary.r, ThemePalette.secondary.g, ThemePalette.secondary.b, 0.55)
    }
    FileChipRow {
        objectName: "attachmentChips"
        visible: root.attachments.paths.length > 0
        width: root.width
        paths: root.attachments.paths
        onRemove: path => root.attachments.remove(path)
    }

    ChooserDialog {
        id: fileDialog
        objectName: "attachFilesDialog"
        title: "Choose files to attach"
        multiple: true
        acceptLabel: "Attach"
        onAccepted: (urls) => root.attachments.attach(urls)
    }
    ChooserDialog {
        id: folderDialog
        objectName: "attachFolderDialog"
        title: "Choose files to attach"
        folders: true
        acceptLabel: "Attach"
        onAccepted: (urls) => root.attachments.attach(urls)
    }
}
