import QtQuick
import QtQuick.Controls
import Didid

// The Departments pane: the open workspace's departments and who belongs to which. Each
// change is one office operation of its view model; the rows show the snapshot.
Column {
    id: root
    objectName: "departmentsSettingsPane"
    width: parent ? parent.width : 700
    spacing: 34

    property bool creating: false
    property string newName: ""
    property string newPurpose: ""
    property real newHue: pane.randomHue()
    property string newHead: ""

    function startCreating() {
        nameField.text = ""
        purposeField.text = ""
        newHue = pane.randomHue()
        newHead = ""
        creating = true
        nameField.forceActiveFocus()
    }
    function create() {
        if (nameField.text.trim() === "" || pane.creating) return
        pane.create(nameField.text, purposeField.text, newHue, newHead)
    }

    DepartmentsSettingsModel {
        id: pane
        onCreated: (ok) => { if (ok) root.creating = false }
    }
    // Escape over a typed name or purpose warns before the form throws them away.
    DraftEscape {
        id: escapeGuard
        changed: root.creating && (nameField.text.trim() !== "" || purposeField.text.trim() !== "")
        onDiscard: root.creating = false
    }
    onCreatingChanged: escapeGuard.edited()

    SettingsPaneHeader {
        title: "Departments"
        SettingsButton {
            objectName: "newDepartmentButton"
            visible: pane.hasCompany && !root.creating
            text: "New department"
            onClicked: root.startCreating()
        }
    }

    SettingsNote {
        visible: !pane.hasCompany
        text: "Departments belong to a workspace. Open one to set them up."
    }

    SettingsGroup {
        objectName: "newDepartmentForm"
        visible: pane.hasCompany && root.creating
        title: "New department"
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
        Keys.onEscapePressed: escapeGuard.escape()
        SettingRow {
            label: "Name"
            PlainTextField {
                id: nameField
                objectName: "newDepartmentName"
                width: Math.min(260, root.width)
                implicitHeight: 28
                placeholderText: "Engineering"
                font: Tokens.font(13)
                color: ThemePalette.primary
                placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                background: Rectangle {
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
                    border.width: 1
                    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
                }
                onAccepted: root.create()
                onTextEdited: escapeGuard.edited()
                Keys.onEscapePressed: escapeGuard.escape()
            }
        }
        SettingRow {
            label: "What it's for"
            caption: "A sentence everyone in it reads."
            PlainTextField {
                id: purposeField
                objectName: "newDepartmentPurpose"
                width: Math.min(260, root.width)
                implicitHeight: 28
                placeholderText: "Builds and ships the product"
                font: Tokens.font(13)
                color: ThemePalette.primary
                placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                background: Rectangle {
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
                    border.width: 1
                    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
                }
                onAccepted: root.create()
                onTextEdited: escapeGuard.edited()
                Keys.onEscapePressed: escapeGuard.escape()
            }
        }
        SettingRow {
            label: "Head"
            HeadPicker {
                objectName: "newDepartmentHead"
                choices: pane.headChoices
                selectedName: pane.headName(root.newHead)
                onChoose: (id) => root.newHead = id
            }
        }
        Item {
            width: parent ? parent.width : 400
            implicitHeight: 52
            DraftEscapeWarning {
                guard: escapeGuard
                anchors.left: parent.left
                anchors.right: buttonRow.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Row {
                id: buttonRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SettingsButton { objectName: "cancelDepartmentButton"; text: "Cancel"; onClicked: root.creating = false }
                SettingsButton {
                    objectName: "createDepartmentButton"
                    text: "Create department"
                    enabled: nameField.text.trim() !== "" && !pane.creating
                    onClicked: root.create()
                }
            }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany
        title: "Teams"
        footer: "Everyone in a department reads its purpose. New hires join their manager's department, and your Chief of Staff can reorganize them."
        SettingsNote {
            visible: pane.departments.count === 0
            text: "No departments yet. Create teams like Engineering or Marketing, then assign people below."
        }
        // A workspace may have hundreds: only the rows in view are made.
        ViewportList {
            id: departmentList
            objectName: "departmentList"
            width: parent ? parent.width : 400
            visible: count > 0
            model: pane.departments
            // Room for the hairline each row draws above itself.
            spacing: 1
            delegate: DepartmentSettingsRow {
                required property var model
                required property int index
                width: departmentList.width
                hairline: index > 0
                page: pane
                departmentId: model.departmentId
                name: model.name
                purpose: model.purpose
                icon: model.icon
                dotColor: model.color
                headId: model.headId
                headName: model.headName
                members: model.members
                deleteTitle: model.deleteTitle
                deleteMessage: model.deleteMessage
                busy: model.busy
            }
        }
    }

    SettingsGroup {
        visible: pane.hasCompany && pane.people.count > 0
        title: "People"
        footer: "Each person belongs to one department at most. Who reports to whom is set in the Org Chart."
        Repeater {
            model: pane.people
            MemberDepartmentRow {
                page: pane
                employeeId: model.employeeId
                name: model.name
                title: model.title
                avatar: model.avatar
                departmentId: model.departmentId
                departmentName: model.departmentName
                busy: model.busy
            }
        }
    }
}
