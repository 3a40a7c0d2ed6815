import QtQuick
import QtQuick.Controls
import Didid

// The settings' small switch. It shows `on`; a click asks `toggled` with the new state,
// and the stored value comes back through `on`.
PickerSwitch {
    id: control
    property bool on
    signal toggled(bool on)
    checked: on
    onClicked: {
        const wanted = checked
        checked = Qt.binding(() => control.on)
        control.toggled(wanted)
    }
}
