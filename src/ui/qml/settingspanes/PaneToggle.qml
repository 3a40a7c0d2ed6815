import QtQuick
import QtQuick.Controls
import Didid

// The settings switch, its label hidden. It shows the stored `value`; a click asks for the
// change (`changedTo`) and the switch follows the stored value again.
Switch {
    id: root
    property bool value
    signal changedTo(bool on)
    padding: 0
    text: ""
    checked: value
    onToggled: {
        const on = checked
        checked = Qt.binding(() => root.value)
        root.changedTo(on)
    }
}
