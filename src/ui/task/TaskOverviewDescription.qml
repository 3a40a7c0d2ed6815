import QtQuick
import QtQuick.Controls
import Didid

// The description: its text, a placeholder that opens the editor, or the editor with Cancel
// and Save (Ctrl+S). The editor has the keys when it opens; Escape closes it untouched, an
// edited text only after a warning and a second Escape. A refused save keeps the editor and the text; a text changed by
// someone else since the edit began is only overwritten when the CEO says so.
Column {
    id: root
    property var overview
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    spacing: 8

    TaskSectionHeader {
        width: parent.width
        title: "Description"
        ProfileTextButton {
            objectName: "taskDescriptionEdit"
            visible: !root.overview.editingDescription && root.overview.hasDescription
            size: 12
            text: "Edit"
            onClicked: root.overview.beginEditDescription()
        }
    }

    Text {
        objectName: "taskDescriptionPlaceholder"
        visible: !root.overview.editingDescription && !root.overview.hasDescription
        width: parent.width
        text: "Add a description\u2026"
        font: Tokens.font(13)
        color: root.tertiary
        TapHandler { onTapped: root.overview.beginEditDescription() }
    }

    MarkdownText {
        objectName: "taskDescription"
        visible: !root.overview.editingDescription && root.overview.hasDescription
        width: parent.width
        text: root.overview.description
        size: 13.5
    }

    Column {
        objectName: "taskDescriptionEditor"
        visible: root.overview.editingDescription
        width: parent.width
        spacing: 10
        onVisibleChanged: if (visible) editor.forceActiveFocus()

        DraftEscape {
            id: escapeGuard
            changed: root.overview.descriptionEdited
            onDiscard: root.overview.cancelDescription()
        }

        Rectangle {
            width: parent.width
            height: Math.max(160, editor.implicitHeight + 16)
            radius: 9
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
            border.width: 1
            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            PlainTextArea {
                id: editor
                objectName: "taskDescriptionField"
                anchors.fill: parent
                anchors.margins: 8
                padding: 0
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Tokens.font(13)
                color: ThemePalette.primary
                background: null
                text: root.overview.descriptionDraft
                onTextChanged: {
                    root.overview.descriptionDraft = text
                    escapeGuard.edited()
                }
                // Esc and Ctrl+S belong to the editor while it has the focus.
                Keys.onShortcutOverride: (event) => {
                    event.accepted = event.key === Qt.Key_Escape
                        || (event.key === Qt.Key_S && (event.modifiers & Qt.ControlModifier))
                }
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Escape) {
                        escapeGuard.escape()
                        event.accepted = true
                    } else if (event.key === Qt.Key_S && (event.modifiers & Qt.ControlModifier)) {
                        root.overview.saveDescription(false)
                        event.accepted = true
                    }
                }
            }
        }

        Row {
            objectName: "taskDescriptionConflict"
            visible: root.overview.descriptionConflict
            anchors.right: parent.right
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "The description was changed while you were editing."
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
            ProfileTextButton {
                objectName: "taskDescriptionKeepEditing"
                anchors.verticalCenter: parent.verticalCenter
                size: 12.5
                text: "Keep editing"
                onClicked: root.overview.dismissConflict()
            }
            ProfileTextButton {
                objectName: "taskDescriptionOverwrite"
                anchors.verticalCenter: parent.verticalCenter
                size: 12.5
                tone: "destructive"
                text: "Overwrite"
                onClicked: root.overview.saveDescription(true)
            }
        }

        DraftEscapeWarning {
            guard: escapeGuard
            width: parent.width
            horizontalAlignment: Text.AlignRight
        }

        Row {
            visible: !root.overview.descriptionConflict
            anchors.right: parent.right
            spacing: 6
            ProfileTextButton {
                objectName: "taskDescriptionCancel"
                anchors.verticalCenter: parent.verticalCenter
                size: 12.5
                text: "Cancel"
                enabled: !root.overview.savingDescription
                onClicked: root.overview.cancelDescription()
            }
            ProfileFilledButton {
                objectName: "taskDescriptionSave"
                anchors.verticalCenter: parent.verticalCenter
                text: "Save"
                enabled: !root.overview.savingDescription
                opacity: enabled ? 1 : 0.5
                onClicked: root.overview.saveDescription(false)
            }
        }
    }
}
