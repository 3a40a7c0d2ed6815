import QtQuick
import Didid

// Resting on something that opens an employee's chat makes their page ahead, hidden: the
// press that follows shows a page already made, its transcript and composer with it. A
// pointer only passing over does not rest long enough to make one.
Timer {
    property string employeeId
    property bool resting: false
    interval: 60
    running: resting && employeeId !== ""
    onTriggered: Shell.prepareEmployee(employeeId)
}
