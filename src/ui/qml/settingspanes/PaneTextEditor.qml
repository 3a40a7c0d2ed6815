import QtQuick
import QtQuick.Controls
import Didid

// A multi-line settings input: Return adds a line; the text is handed over as typed when
// it loses focus, only when the CEO changed it since focusing it.
TextArea {
    id: root
    property string value
    property bool mono: false
    property real minHeight: 56
    signal committed(string text)

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(minHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font: mono ? Qt.font({ family: Tokens.monoFamily, pixelSize: 12 }) : Tokens.font(13)
    color: ThemePalette.primary
    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
    selectByMouse: true
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
    }

    InlineEdit {
        id: edit
        value: root.value
        singleLine: false
        onTextChanged: if (root.text !== text) root.text = text
        onCommitted: (t) => root.committed(t)
    }
    Component.onCompleted: text = edit.text
    onTextChanged: if (activeFocus) edit.text = text
    onActiveFocusChanged: activeFocus ? edit.focusIn() : edit.focusOut()
}
