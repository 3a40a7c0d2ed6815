import QtQuick
import QtQuick.Controls
import Didid

// Text edited in place on a department row: borderless, a faint fill while hovered or
// focused; it hands its text over on Return and on losing focus, only when the CEO changed
// it since focusing it.
PlainTextField {
    id: root
    property string value
    property bool secondary: false
    property real size: 13
    property int weight: Font.Normal
    signal commit(string text)

    leftPadding: 5
    rightPadding: 5
    topPadding: 2
    bottomPadding: 2
    x: -5
    font: Tokens.font(size, weight)
    color: secondary ? ThemePalette.secondary : ThemePalette.primary
    opacity: secondary && !activeFocus ? 0.6 : 1
    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
    selectByMouse: true
    background: Rectangle {
        radius: 5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.activeFocus ? 0.06 : hover.hovered ? 0.035 : 0)
    }
    HoverHandler { id: hover }

    CommitEdit {
        id: edit
        value: root.value
        singleLine: true
        onTextChanged: if (root.text !== text) {
            root.text = text
            root.showStart()
        }
        onCommitted: (t) => root.commit(t)
    }
    // At rest a text longer than the field shows its beginning, not its end.
    function showStart() { if (!activeFocus) cursorPosition = 0 }
    Component.onCompleted: {
        text = edit.text
        showStart()
    }
    onTextEdited: edit.text = text
    onActiveFocusChanged: activeFocus ? edit.focusIn() : edit.focusOut()
    onAccepted: edit.submit()
}
