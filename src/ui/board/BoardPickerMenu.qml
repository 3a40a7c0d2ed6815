import QtQuick
import QtQuick.Controls
import Didid

// One filter picker of the board as a menu: its first entries, a divider when there is
// anything to list, then one entry per department, employee or label. Choosing an entry
// sets the filter at once; the current choice is checked.
PlainMenu {
    id: root
    property var board
    // "department", "assignee" or "label".
    property string kind
    readonly property var fixed: kind === "department" ? [{ "title": "All departments", "value": "" }]
                               : kind === "assignee" ? [{ "title": "Anyone", "value": "anyone" },
                                                        { "title": "Unassigned", "value": "unassigned" }]
                               : [{ "title": "Any label", "value": "" }]
    readonly property var entries: {
        if (!board) return []
        if (kind === "department") return board.departments.map(d => ({ "title": d.name, "value": d.id }))
        if (kind === "assignee") return board.employees.map(e => ({ "title": e.name, "value": "employee:" + e.id }))
        return board.allLabels.map(l => ({ "title": l, "value": l }))
    }
    readonly property string current: !board ? "" : kind === "department" ? board.departmentId
                                    : kind === "assignee" ? board.assignee : board.label
    function choose(value) {
        if (kind === "department") board.departmentId = value
        else if (kind === "assignee") board.assignee = value
        else board.label = value
    }

    // The fixed entries go before the divider, the listed ones after it.
    PlainMenuSeparator { visible: root.entries.length > 0; height: visible ? implicitHeight : 0 }
    Instantiator {
        model: root.fixed
        delegate: BoardMenuItem {
            required property var modelData
            text: modelData.title
            current: root.current === modelData.value
            onTriggered: root.choose(modelData.value)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
    Instantiator {
        model: root.entries
        delegate: BoardMenuItem {
            required property var modelData
            text: modelData.title
            current: root.current === modelData.value
            onTriggered: root.choose(modelData.value)
        }
        onObjectAdded: (index, object) => root.addItem(object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
