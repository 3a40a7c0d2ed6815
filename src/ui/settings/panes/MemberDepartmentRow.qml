import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One employee and the one department they belong to.
Item {
    id: row
    objectName: "memberRow"
    width: parent ? parent.width : 400
    property var page
    property string employeeId
    property string name
    property string title
    property var avatar: ({})
    property string departmentId
    property bool busy: false
    implicitHeight: line.implicitHeight + 20

    property string departmentName: "No department"

    RowLayout {
        id: line
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 12
        AvatarView { name: row.name; avatar: row.avatar; size: 24 }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(13, Font.Medium)
                color: ThemePalette.primary
            }
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
        }
        SettingsButton {
            id: picker
            objectName: "memberDepartmentPicker"
            text: row.departmentName + "  \u25be"
            enabled: row.page.departmentChoices.count > 0 && !row.busy
            onClicked: picker.openMenu(picker, 0, picker.height + 4)
            // Made when it opens and gone when it closes: a chart or list of many rows would
            // otherwise make every row's entries before anything shows.
            property PlainMenu menu: null
            function openMenu(...at) {
                if (!picker.menu) picker.menu = menuComponent.createObject(picker)
                picker.menu.popup(...at)
            }
            Component {
                id: menuComponent
                PlainMenu {
                    id: menu
                    onClosed: menu.destroy()
                    PlainMenuItem { objectName: "departmentChoiceNone"; text: "No department"; onTriggered: row.page.assign(row.employeeId, "") }
                    PlainMenuSeparator { visible: row.page.departmentChoices.count > 0; height: visible ? implicitHeight : 0 }
                    Repeater {
                        model: row.page.departmentChoices
                        PlainMenuItem {
                            required property string choiceId
                            required property string name
                            objectName: "departmentChoice"
                            property string departmentId: choiceId
                            text: name
                            onTriggered: row.page.assign(row.employeeId, choiceId)
                        }
                    }
                }
            }
        }
    }
}
