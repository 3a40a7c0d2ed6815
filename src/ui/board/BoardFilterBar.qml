import QtQuick
import QtQuick.Controls
import Didid

// The board's filter bar: department, assignee and label menus and the Cancelled switch
// (or, compact, one "Filter" menu holding them), Clear while a filter is set, and the
// search field.
Row {
    id: root
    property var board
    property bool compact: false
    // The width of the full form, for the choice of form (from the controls' own widths,
    // which do not change with the form shown).
    readonly property real fullWidth: department.implicitWidth + assignee.implicitWidth + label.implicitWidth
                                      + cancelled.implicitWidth + 12 + (clear.visible ? clear.implicitWidth + 4 : 0)
                                      + 4 + 6 + 4 + 180
    readonly property real compactWidth: compactButton.implicitWidth + (clear.visible ? clear.implicitWidth + 4 : 0)
                                         + 4 + 6 + 4 + 180
    spacing: 4

    Row {
        id: fullControls
        visible: !root.compact
        spacing: 4
        BoardFilterButton {
            id: department
            objectName: "departmentFilter"
            symbol: "square.stack.3d.up"
            text: root.board.departmentTitle
            active: root.board.departmentId !== ""
            help: "Filter by department"
            onClicked: departmentMenu.popup(department, 0, department.height + 4)
            BoardPickerMenu { id: departmentMenu; board: root.board; kind: "department" }
        }
        BoardFilterButton {
            id: assignee
            objectName: "assigneeFilter"
            symbol: "person"
            text: root.board.assigneeTitle
            active: root.board.assignee !== "anyone"
            help: "Filter by assignee"
            onClicked: assigneeMenu.popup(assignee, 0, assignee.height + 4)
            BoardPickerMenu { id: assigneeMenu; board: root.board; kind: "assignee" }
        }
        BoardFilterButton {
            id: label
            objectName: "labelFilter"
            symbol: "tag"
            text: root.board.labelTitle
            active: root.board.label !== ""
            help: "Filter by label"
            onClicked: labelMenu.popup(label, 0, label.height + 4)
            BoardPickerMenu { id: labelMenu; board: root.board; kind: "label" }
        }
        HeaderButton {
            id: cancelled
            objectName: "cancelledSwitch"
            symbol: root.board.showCancelled ? "eye" : "eye.slash"
            text: "Cancelled"
            active: root.board.showCancelled
            PlainTip.visible: hovered
            PlainTip.delay: 600
            PlainTip.text: root.board.showCancelled ? "Hide cancelled tasks" : "Show cancelled tasks"
            onClicked: root.board.showCancelled = !root.board.showCancelled
        }
    }

    HeaderButton {
        id: compactButton
        objectName: "compactFilter"
        visible: root.compact
        symbol: "line.3.horizontal.decrease"
        text: root.board.compactTitle
        active: root.board.filterCount > 0 || root.board.showCancelled
        onClicked: compactMenu.popup(compactButton, 0, compactButton.height + 4)
        PlainMenu {
            id: compactMenu
            BoardPickerMenu { title: "Department"; board: root.board; kind: "department" }
            BoardPickerMenu { title: "Assignee"; board: root.board; kind: "assignee" }
            BoardPickerMenu { title: "Label"; board: root.board; kind: "label" }
            PlainMenuSeparator {}
            PlainMenuItem {
                text: "Show Cancelled"
                checkable: true
                checked: root.board.showCancelled
                onTriggered: root.board.showCancelled = checked
            }
        }
    }

    HeaderButton {
        id: clear
        objectName: "clearFilters"
        visible: root.board.filterCount > 0
        text: "Clear"
        PlainTip.visible: hovered
        PlainTip.delay: 600
        PlainTip.text: "Clear filters"
        onClicked: root.board.clearFilters()
    }

    Item { width: 6; height: 1 }
    HeaderSearchField {
        objectName: "boardSearch"
        anchors.verticalCenter: parent.verticalCenter
        prompt: "Search tasks"
        minWidth: root.compact ? 120 : 180
        idealWidth: 180
        width: 180
        text: root.board.search
        onTextChanged: root.board.search = text
    }
}
