import QtQuick
import QtQuick.Controls
import Didid

// A menu entry of the board's filter pickers: a check mark on the current choice, and
// the name (from the workspace: departments, employees, labels) as plain text. A click
// toggles a checkable item's own mark and drops its binding: the mark follows `current`
// again after every click, since the filter, not the click, decides it.
PlainMenuItem {
    id: root
    property bool current: false
    checkable: true
    checked: current
    onTriggered: root.checked = Qt.binding(() => root.current)
}
