import QtQuick
import QtQuick.Controls
import Didid

// One department: its row (swatch with a chevron, name, working marker or folded counts,
// a click folds it, a secondary click its menu) and, unless folded, its members.
Column {
    id: block
    required property SidebarModel sidebar
    // One entry of SidebarModel.departments.
    required property var department
    spacing: 2

    SidebarRow {
        id: row
        objectName: "departmentRow"
        width: block.width
        title: block.department.name
        leading: Component {
            Item {
                width: 16
                height: 12
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 4
                    color: Qt.rgba(block.department.r, block.department.g, block.department.b, 1)
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: block.department.collapsed ? "chevron.right" : "chevron.down"
                        size: 6.5
                        font.weight: Font.Black
                        color: Qt.rgba(1, 1, 1, 0.9)
                    }
                }
            }
        }
        trailing: block.department.trailing === "text" ? countText
                  : block.department.trailing === "dots" ? dots : null
        onClicked: block.sidebar.toggleDepartment(block.department.id)

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: block.openMenu()
        }
    }

    Component {
        id: countText
        Text {
            textFormat: Text.PlainText
            text: block.department.trailingText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: ThemePalette.onGlassSecondary
        }
    }
    Component {
        id: dots
        TypingDots { color: ThemePalette.onGlassSecondary }
    }

    // The department's own keyed list: a colleague's status changes a row in place, and
    // the rows (with a menu open on one) stay.
    Repeater {
        model: block.department.collapsed ? null : block.sidebar.membersOf(block.department.id)
        delegate: EmployeeRow {
            required property var model
            x: 14
            width: block.width - 14
            sidebar: block.sidebar
            employee: model
        }
    }

    // The menu is made when it opens and goes when it and its submenus close: a workspace with many
    // departments would otherwise make every row's entries, a head entry per employee
    // among them, before anything is shown.
    property PlainMenu menu: null
    function openMenu() {
        if (!block.menu) block.menu = menuComponent.createObject(block)
        block.menu.popup()
    }
    Component {
        id: menuComponent
        PlainMenu {
            id: menu
            objectName: "departmentMenu"
            madeOnOpen: true
            PlainMenuItem {
                text: "Hire into " + block.department.name
                onTriggered: block.sidebar.hireInto(block.department.id)
            }
            PlainMenu {
                id: headMenu
                objectName: "departmentHeadMenu"
                title: "Head of " + block.department.name
                PlainMenuItem {
                    text: "Nobody"
                    onTriggered: block.sidebar.setDepartmentHead(block.department.id, "")
                }
                Instantiator {
                    model: block.sidebar.everyone
                    delegate: PlainMenuItem {
                        required property var model
                        text: model.name
                        onTriggered: block.sidebar.setDepartmentHead(block.department.id, model.id)
                    }
                    onObjectAdded: (index, object) => headMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => headMenu.removeItem(object)
                }
            }
            PlainMenu {
                id: colourMenu
                title: "Colour"
                Instantiator {
                    model: block.sidebar.hues
                    delegate: PlainMenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: block.sidebar.setDepartmentHue(block.department.id, modelData.hue)
                    }
                    onObjectAdded: (index, object) => colourMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => colourMenu.removeItem(object)
                }
            }
            PlainMenuItem {
                text: "Manage departments…"
                onTriggered: block.sidebar.manageDepartments()
            }
            PlainMenuSeparator {}
            PlainMenuItem {
                text: "Delete department"
                onTriggered: block.sidebar.deleteDepartment(block.department.id)
            }
        }
    }
}
