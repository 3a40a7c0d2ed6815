import QtQuick
import Didid

// What a changed draft's first Escape shows: the next one throws the text away.
Text {
    required property DraftEscape guard
    objectName: "draftEscapeWarning"
    visible: guard.warning
    text: "Unsaved changes. Press Esc again to discard them."
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font: Tokens.font(12)
    color: ThemePalette.secondary
}
