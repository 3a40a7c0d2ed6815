import QtQuick
import QtQuick.Controls
import Didid

// A single-line settings input. It shows the stored `value` while not focused and keeps
// the typing while focused; Return and leaving hand the trimmed text to `commit` only
// when the CEO changed it and it differs from the stored value.
PlainTextField {
    id: field
    property string value
    property bool mono: false
    signal commit(string text)
    readonly property CommitEdit edit: CommitEdit {
        value: field.value
        singleLine: true
        onCommitted: (t) => field.commit(t)
    }
    text: edit.text
    onTextEdited: edit.text = text
    onActiveFocusChanged: activeFocus ? edit.focusIn() : edit.focusOut()
    onAccepted: edit.submit()
    selectByMouse: true
    leftPadding: 9
    rightPadding: 9
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 28
    verticalAlignment: TextInput.AlignVCenter
    font: mono ? Qt.font({family: Tokens.monoFamily, pixelSize: 12}) : Tokens.font(13)
    color: ThemePalette.primary
    placeholderText: ""
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
    }
    property string placeholder
    FieldPlaceholder {
        field: field
        text: field.placeholder
    }
}
