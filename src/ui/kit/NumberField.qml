import QtQuick
import QtQuick.Templates as T
import Didid

// A whole number from `from` to `to`, typed or stepped with the arrow keys and the wheel, in
// the theme's colours. Every keystroke that leaves a number hands it on (`edited`), so an
// action pressed straight after typing takes what the field shows; leaving the field shows
// the number it holds. `value` is the owner's, bound from what it keeps.
T.TextField {
    id: control
    property int from: 0
    property int to: 99
    property int value: 0
    // At least this many digits shown, padded with zeros ("07").
    property int digits: 1
    signal edited(int value)

    function shown(v) {
        let s = String(v)
        while (s.length < digits) s = "0" + s
        return s
    }
    function clamped(v) { return Math.max(from, Math.min(to, v)) }
    function step(by) {
        const v = clamped(value + by)
        text = shown(v)
        if (v !== value) edited(v)
    }

    implicitWidth: 56
    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    font: Tokens.font(13)
    color: ThemePalette.primary
    selectionColor: ThemePalette.selection
    selectedTextColor: ThemePalette.primary
    selectByMouse: true
    inputMethodHints: Qt.ImhDigitsOnly
    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
    Component.onCompleted: text = shown(value)

    onTextEdited: {
        if (text === "") return
        const typed = parseInt(text, 10)
        const v = clamped(typed)
        // Past the bounds the field shows the bound it takes, also when that is its value.
        if (v !== typed) text = shown(v)
        if (v !== value) edited(v)
    }
    // A value set from outside replaces the text unless the text already says it ("7" for 07
    // while the CEO types).
    onValueChanged: if (text === "" || parseInt(text, 10) !== value) text = shown(value)
    onEditingFinished: text = shown(value)
    Keys.onUpPressed: step(1)
    Keys.onDownPressed: step(-1)
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => control.step(event.angleDelta.y > 0 ? 1 : event.angleDelta.y < 0 ? -1 : 0)
    }

    background: Rectangle {
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
        border.width: 1
        border.color: control.activeFocus ? ThemePalette.accent
                                          : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.12)
    }
}
