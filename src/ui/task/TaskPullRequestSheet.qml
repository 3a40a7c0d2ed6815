import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The sheet that opens a task's pull request: title, description and draft, proposed from
// the task when it comes up; what the CEO changed stays until sent or thrown away. It closes
// once the pull request exists; a failure is a toast and keeps what was typed. Escape closes
// an unchanged sheet; a changed one warns first, and the second Escape or Cancel throws the
// changes away.
Dialog {
    id: sheet
    objectName: "pullRequestSheet"
    property alias taskId: pr.taskId
    readonly property alias model: pr
    modal: true
    width: 520
    padding: 24
    // Escape is the sheet's own (escapeGuard): a changed proposal is not lost to one key.
    closePolicy: Popup.NoAutoClose
    // Drawn in the window's theme, as the page behind it.
    palette.window: ThemePalette.current.windowBackground
    palette.windowText: ThemePalette.primary
    palette.text: ThemePalette.primary
    palette.base: ThemePalette.current.windowBackground
    palette.placeholderText: ThemePalette.secondary
    background: Rectangle {
        radius: 10
        color: ThemePalette.current.windowBackground
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.12)
    }

    TaskPullRequestModel {
        id: pr
        onOpened: sheet.close()
    }
    onAboutToShow: pr.propose()
    onAboutToHide: escapeGuard.edited()
    DraftEscape {
        id: escapeGuard
        changed: pr.edited
        onDiscard: sheet.discard()
    }
    // The fields follow the model when it proposes.
    Connections {
        target: pr
        function onTitleChanged() {
            if (titleField.text !== pr.title) titleField.text = pr.title
            escapeGuard.edited()
        }
        function onBodyChanged() {
            if (bodyField.text !== pr.body) bodyField.text = pr.body
            escapeGuard.edited()
        }
        function onDraftChanged() { escapeGuard.edited() }
    }
    onOpened: titleField.forceActiveFocus()

    function submit() {
        if (pr.canOpen) pr.open()
    }
    function discard() {
        pr.discard()
        sheet.close()
    }

    ColumnLayout {
        width: sheet.availableWidth
        spacing: 14
        // Escape reaches the sheet from any of its fields and buttons, before the window's.
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
        Keys.onEscapePressed: escapeGuard.escape()

        Text {
            text: "Open pull request"
            textFormat: Text.PlainText
            font: Tokens.font(17, Font.DemiBold)
            color: ThemePalette.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: "Title"
                textFormat: Text.PlainText
                font: Tokens.font(11, Font.DemiBold)
                color: ThemePalette.secondary
            }
            PlainTextField {
                id: titleField
                objectName: "prTitleField"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                placeholderText: "Title"
                font: Tokens.font(13)
                leftPadding: 9
                rightPadding: 9
                text: pr.title
                onTextEdited: pr.title = text
                color: ThemePalette.primary
                Keys.onReturnPressed: sheet.submit()
                Keys.onEnterPressed: sheet.submit()
                background: Rectangle {
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: "Description"
                textFormat: Text.PlainText
                font: Tokens.font(11, Font.DemiBold)
                color: ThemePalette.secondary
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                background: Rectangle {
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                }
                PlainTextArea {
                    id: bodyField
                    objectName: "prBodyField"
                    text: pr.body
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Tokens.font(12.5)
                    color: ThemePalette.primary
                    padding: 6
                    background: null
                    onTextChanged: if (text !== pr.body) pr.body = text
                }
            }
        }
        PlainCheckBox {
            objectName: "prDraft"
            text: "Open as draft"
            font: Tokens.font(12.5)
            checked: pr.draft
            onToggled: pr.draft = checked
            Keys.onReturnPressed: sheet.submit()
            Keys.onEnterPressed: sheet.submit()
        }
        Text {
            Layout.fillWidth: true
            text: "Uncommitted changes are committed and the branch is pushed to origin first."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(11.5)
            color: ThemePalette.secondary
        }
        RowLayout {
            Layout.fillWidth: true
            DraftEscapeWarning { guard: escapeGuard; Layout.fillWidth: true }
            Item { Layout.fillWidth: true; visible: !escapeGuard.warning }
            ProfileTextButton {
                objectName: "prCancel"
                text: "Cancel"
                size: 12.5
                onClicked: sheet.discard()
            }
            ProfileFilledButton {
                objectName: "prOpen"
                text: pr.working ? "Opening\u2026" : "Open PR"
                enabled: pr.canOpen
                opacity: enabled || pr.working ? 1 : 0.4
                onClicked: sheet.submit()
            }
        }
    }
}
