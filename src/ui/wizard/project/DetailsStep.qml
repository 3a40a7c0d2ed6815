import QtQuick
import QtQuick.Controls
import Didid

// The project's name and the notes for everyone working on it. The name takes the focus
// when the step shows; Return there runs the stage's primary action.
Column {
    id: step
    objectName: "detailsStep"
    required property ProjectWizardModel flow
    width: parent ? parent.width : 540
    spacing: 18

    Column {
        width: parent.width
        spacing: 8
        FieldLabel { text: "Name" }
        WizardField {
            width: parent.width
            PlainTextField {
                id: nameField
                objectName: "projectName"
                width: parent.width
                padding: 0
                background: null
                placeholderText: "Project name"
                placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                color: ThemePalette.primary
                font.family: Tokens.fontFamily
                font.pixelSize: 20
                font.weight: Font.Medium
                selectByMouse: true
                text: step.flow.name
                onTextEdited: step.flow.name = text
                Component.onCompleted: forceActiveFocus()
            }
        }
    }

    Column {
        width: parent.width
        spacing: 8
        FieldLabel { text: "Notes for the team" }
        WizardField {
            width: parent.width
            ScrollView {
                id: notesScroll
                width: parent.width
                // Four to eight lines; longer notes scroll inside.
                readonly property real lineHeight: notesMetrics.height
                height: Math.min(Math.max(notesField.implicitHeight, 4 * lineHeight), 8 * lineHeight)
                PlainTextArea {
                    id: notesField
                    objectName: "projectNotes"
                    padding: 0
                    background: null
                    wrapMode: TextEdit.Wrap
                    placeholderText: "What this project is, its conventions, where things live…"
                    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                    color: ThemePalette.primary
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(13.5)
                    selectByMouse: true
                    text: step.flow.notes
                    onTextChanged: if (text !== step.flow.notes) step.flow.notes = text
                    // Return is a new line here, not the stage's primary action.
                    Keys.onShortcutOverride: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            event.accepted = (event.modifiers & Qt.ControlModifier) === 0
                    }
                }
            }
            FontMetrics {
                id: notesMetrics
                font: notesField.font
            }
        }
        Text {
            width: parent.width
            text: "Optional. Longer guidance belongs in the folder's DIVOZO.md."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemePalette.secondary
            opacity: 0.7
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(11.5)
        }
    }
}
