import QtQuick
import QtQuick.Controls
import Didid

// A multi-line settings input: Return adds a line; leaving hands the text, as typed, to
// `commit` only when the CEO changed it and it differs from the stored value.
PlainTextArea {
    id: area
    property string value
    property bool mono: false
    property real minHeight: 80
    property string placeholder
    signal commit(string text)
    readonly property CommitEdit edit: CommitEdit {
        value: area.value
        singleLine: false
        onCommitted: (t) => area.commit(t)
    }
    text: edit.text
    onTextChanged: if (activeFocus) edit.text = text
    onActiveFocusChanged: activeFocus ? edit.focusIn() : edit.focusOut()
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    implicitHeight: Math.max(minHeight, contentHeight + topPadding + bottomPadding)
    font: mono ? Qt.font({family: Tokens.monoFamily, pixelSize: 12}) : Tokens.font(13)
    color: ThemePalette.primary
    placeholderText: ""
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
    }
    Text {
        visible: area.text.length === 0 && area.placeholder.length > 0
        x: 10
        y: 7
        text: area.placeholder
        textFormat: Text.PlainText
        font: area.font
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
    }
}
