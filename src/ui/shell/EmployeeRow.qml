import QtQuick
import QtQuick.Controls
import Didid

// One employee as a sidebar row: status avatar, name, a marker while working or waiting
// for the CEO; a click opens the employee's page, a secondary click the quick actions.
SidebarRow {
    id: row
    required property SidebarModel sidebar
    // One employee entry of SidebarModel.
    required property var employee

    objectName: "employeeRow"
    title: employee.name
    selected: employee.selected
    selectsOnPress: true
    leading: Component {
        StatusAvatar {
            name: row.employee.name
            avatar: row.employee.avatar
            status: row.employee.status
            size: 16
        }
    }
    trailing: row.employee.marker === "typing" ? typing : row.employee.marker === "waiting" ? waiting : null
    onClicked: sidebar.openEmployee(employee.id)
    // Resting on the row makes the employee's page ahead, hidden: the press shows it made.
    PointerRest {
        resting: row.hovering && !row.selected
        onTriggered: row.sidebar.prepareEmployee(row.employee.id)
    }

    Component {
        id: typing
        TypingDots { color: ThemePalette.onGlassSecondary }
    }
    Component {
        id: waiting
        SymbolIcon {
            symbol: "hand.raised.fill"
            size: 10
            color: Tokens.employeeStatusColor("waitingOnHuman")
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.openMenu()
    }
    // Made when it opens and gone when it closes: a chart or list of many rows would
    // otherwise make every row's entries before anything shows.
    property PlainMenu menu: null
    function openMenu(...at) {
        if (!row.menu) row.menu = menuComponent.createObject(row)
        row.menu.popup(...at)
    }
    Component {
        id: menuComponent
        PlainMenu {
            id: menu
            onClosed: menu.destroy()
            PlainMenuItem {
                text: row.employee.pinned ? "Unpin" : "Pin"
                onTriggered: row.sidebar.togglePin(row.employee.id)
            }
            PlainMenuItem {
                text: "Open in split view"
                onTriggered: row.sidebar.openSplit(row.employee.id)
            }
            PlainMenuSeparator {}
            PlainMenuItem {
                text: row.employee.offersResume ? "Resume" : "Pause"
                onTriggered: row.sidebar.pauseOrResume(row.employee.id)
            }
            PlainMenuItem {
                text: row.employee.hireReportTitle
                onTriggered: row.sidebar.hireReport(row.employee.id)
            }
        }
    }
}
