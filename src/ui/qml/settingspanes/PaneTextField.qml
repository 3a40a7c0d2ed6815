import QtQuick
import QtQuick.Controls
import Didid

// A one-line settings input that hands its text over on Return and on losing focus, only
// when the CEO changed it since focusing it (InlineEdit keeps the rules).
TextField {
    id: root
    property string value
    property bool mono: false
    signal committed(string text)

    implicitHeight: 28
    leftPadding: 9
    rightPadding: 9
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
        singleLine: true
        onTextChanged: if (root.text !== text) root.text = text
        onCommitted: (t) => root.committed(t)
    }
    Component.onCompleted: text = edit.text
    onTextEdited: edit.text = text
    onActiveFocusChanged: activeFocus ? edit.focusIn() : edit.focusOut()
    onAccepted: edit.submit()
}
