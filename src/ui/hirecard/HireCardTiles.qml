import QtQuick
import QtQuick.Controls
import Didid

// The hire card's detail rows: the brain (model chip), whom they report to and their team,
// with the inline entry of a new department. Menus and chip do nothing on a read-only card.
Rectangle {
    id: root
    required property HireCardModel card
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }

    implicitHeight: rows.implicitHeight
    radius: 12
    color: tint(0.04)
    border.width: 1
    border.color: tint(0.06)

    // One row: symbol, title, then the content at the trailing edge.
    component DetailRow: Item {
        id: row
        property string title
        property string symbol
        property bool last: false
        default property alias content: trailing.data
        width: rows.width
        implicitHeight: Math.max(44, trailing.implicitHeight)
        SymbolIcon {
            x: 0
            width: 16
            anchors.verticalCenter: parent.verticalCenter
            symbol: row.symbol
            size: 10.5
            font.weight: Font.DemiBold
            color: root.tint(0.45)
        }
        Text {
            x: 26
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            font: Tokens.font(13)
            color: ThemePalette.secondary
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
        Rectangle {
            visible: !row.last
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: root.tint(0.06)
        }
    }

    // The label of a pull-down menu: a text and a chevron, dimmed nowhere when read-only.
    component MenuLabel: Item {
        id: label
        property string text
        signal clicked()
        implicitWidth: labelRow.implicitWidth + 8
        implicitHeight: 26
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: root.tint(labelHover.hovered && label.enabled ? 0.06 : 0)
        }
        Row {
            id: labelRow
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: label.text
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.Medium)
                color: root.ink
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: label.enabled
                symbol: "chevron.up.chevron.down"
                size: 8
                color: ThemePalette.secondary
            }
        }
        HoverHandler { id: labelHover; enabled: label.enabled; cursorShape: Qt.PointingHandCursor }
        TapHandler { enabled: label.enabled; onTapped: label.clicked() }
    }

    Column {
        id: rows
        x: 14
        width: parent.width - 28

        DetailRow {
            title: "Brain"
            symbol: "cpu"
            ModelChip {
                objectName: "hireCardModelChip"
                anchors.verticalCenter: parent.verticalCenter
                model: root.card.model
                effort: root.card.effort
                fast: root.card.fastMode
                editable: root.card.canEdit
                onModelEdited: m => root.card.model = m
                onEffortEdited: e => root.card.effort = e
                onFastEdited: f => root.card.fastMode = f
            }
        }

        DetailRow {
            title: "Reports to"
            symbol: "arrow.up.forward"
            AvatarView {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.card.hasManager
                name: root.card.managerName
                avatar: root.card.managerAvatar
                size: 20
            }
            Rectangle {
                objectName: "hireCardCeoMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.card.hasManager
                width: 20; height: 20; radius: 10
                color: root.tint(0.08)
                CrescentMark {
                    anchors.centerIn: parent
                    width: 11; height: 11
                    reveal: 1
                    tint: ThemePalette.secondary
                }
            }
            MenuLabel {
                id: managerButton
                objectName: "hireCardManagerMenu"
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.card.canEdit
                text: root.card.managerName
                onClicked: managerMenu.popup(managerButton, 0, managerButton.height + 2)
                PlainMenu {
                    id: managerMenu
                    objectName: "hireCardManagerChoices"
                    PlainMenuItem {
                        objectName: "hireCardManager_ceo"
                        text: "You (CEO)"
                        onTriggered: root.card.managerId = ""
                    }
                    PlainMenuSeparator {}
                    Instantiator {
                        model: root.card.people
                        delegate: PlainMenuItem {
                            required property var modelData
                            objectName: "hireCardManager_" + modelData.name
                            text: modelData.name
                            onTriggered: root.card.managerId = modelData.id
                        }
                        onObjectAdded: (index, object) => managerMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => managerMenu.removeItem(object)
                    }
                }
            }
        }

        DetailRow {
            title: "Team"
            symbol: "square.stack.3d.up"
            last: true
            Rectangle {
                objectName: "hireCardDepartmentDot"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.card.hasDepartment
                width: 9; height: 9; radius: 4.5
                color: root.card.departmentColor
            }
            MenuLabel {
                id: departmentButton
                objectName: "hireCardDepartmentMenu"
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.card.canEdit
                text: root.card.departmentName
                onClicked: departmentMenu.popup(departmentButton, 0, departmentButton.height + 2)
                PlainMenu {
                    id: departmentMenu
                    objectName: "hireCardDepartmentChoices"
                    PlainMenuItem {
                        objectName: "hireCardDepartment_none"
                        text: "No department"
                        onTriggered: root.card.departmentId = ""
                    }
                    PlainMenuSeparator {}
                    PlainMenuSeparator {}
                    PlainMenuItem {
                        objectName: "hireCardDepartment_new"
                        text: "New department\u2026"
                        onTriggered: root.card.addingDepartment = true
                    }
                    Instantiator {
                        model: root.card.departments
                        delegate: PlainMenuItem {
                            required property var modelData
                            objectName: "hireCardDepartment_" + modelData.name
                            text: modelData.name
                            onTriggered: root.card.departmentId = modelData.id
                        }
                        onObjectAdded: (index, object) => departmentMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => departmentMenu.removeItem(object)
                    }
                }
                PlainPopup {
                    id: newDepartment
                    objectName: "hireCardNewDepartment"
                    y: departmentButton.height + 4
                    x: departmentButton.width - width
                    padding: 12
                    visible: root.card.addingDepartment
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    onClosed: root.card.addingDepartment = false
                    onOpened: departmentField.forceActiveFocus()
                    background: Rectangle {
                        radius: 10
                        color: ThemePalette.current.windowBackground
                        border.color: root.tint(0.12)
                    }
                    contentItem: Row {
                        spacing: 8
                        PlainTextField {
                            id: departmentField
                            objectName: "hireCardNewDepartmentField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 180
                            placeholderText: "Department name"
                            font: Tokens.font(13)
                            text: root.card.newDepartment
                            onTextEdited: root.card.newDepartment = text
                            onAccepted: root.card.createDepartment()
                        }
                        SoftButton {
                            objectName: "hireCardAddDepartment"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add"
                            enabled: root.card.canAddDepartment
                            onClicked: root.card.createDepartment()
                        }
                    }
                }
            }
        }
    }
}
