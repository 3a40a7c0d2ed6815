import QtQuick
import Didid

// The configurator for one employee: it shows the stored model, effort and fast mode and
// saves each change through the employee's ModelSettings.
Item {
    id: root
    property string employeeId
    implicitWidth: configurator.implicitWidth
    implicitHeight: configurator.implicitHeight

    ModelMenuModel { id: stored; employeeId: root.employeeId }

    ModelConfigurator {
        id: configurator
        width: root.width
        model: stored.storedModel
        effort: stored.storedEffort
        fast: stored.storedFast
        onModelEdited: m => stored.settings.select(m)
        onEffortEdited: e => stored.settings.setEffort(e)
        onFastEdited: f => stored.settings.setFast(f)
    }
}
