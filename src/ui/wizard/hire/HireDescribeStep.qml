import QtQuick
import QtQuick.Controls
import Didid

// The brief: what the CEO needs, in their words, with three examples to start from and
// the way over to the role templates. Return runs the stage's primary; Shift+Return
// breaks the line.
Column {
    id: step
    property HireWizardModel wizard
    spacing: 22

    WizardField {
        width: step.width
        // Up to nine lines on the stage; a longer brief scrolls inside them.
        ScrollView {
            id: briefScroll
            width: parent.width
            readonly property real lineHeight: fontMetrics.lineSpacing
            height: Math.min(Math.max(brief.implicitHeight, lineHeight * 4), lineHeight * 9)
            PlainTextArea {
                id: brief
                objectName: "hireBrief"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Tokens.font(17)
                color: ThemePalette.primary
                selectByMouse: true
                placeholderText: "Someone who\u2026"
                placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                text: step.wizard.need
                onTextChanged: if (text !== step.wizard.need) step.wizard.need = text
                Keys.onReturnPressed: (event) => step.submit(event)
                Keys.onEnterPressed: (event) => step.submit(event)
                Component.onCompleted: forceActiveFocus()
                FontMetrics { id: fontMetrics; font: brief.font }
            }
        }
    }

    Column {
        width: step.width
        spacing: 8
        FieldLabel { text: "For example" }
        Repeater {
            model: step.wizard.examples
            delegate: Text {
                required property int index
                required property string modelData
                objectName: "hireExample" + index
                width: step.width
                text: modelData
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: ThemePalette.secondary
                font: Tokens.font(13.5)
                TapHandler { onTapped: step.wizard.useExample(index) }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    Text {
        objectName: "hireToRoles"
        topPadding: 6
        text: "Or start from a role template"
        textFormat: Text.PlainText
        color: ThemePalette.primary
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        font.underline: true
        TapHandler { onTapped: step.wizard.mode = "role" }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    function submit(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false
            return
        }
        event.accepted = true
        step.wizard.primary()
    }
}
