import QtQuick
import QtQuick.Controls
import Didid

// A pop-up choice of {label, value}; it shows `index` (none when -1) and `chosen` asks for
// another.
ComboBox {
    id: picker
    property var choices: []
    property int index: -1
    signal chosen(int index)
    model: choices
    textRole: "label"
    currentIndex: index
    displayText: currentIndex < 0 ? "" : currentText
    implicitHeight: 28
    font: Tokens.font(13)
    onActivated: (i) => {
        currentIndex = Qt.binding(() => picker.index)
        picker.chosen(i)
    }
}
