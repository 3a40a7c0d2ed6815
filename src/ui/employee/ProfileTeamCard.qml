import QtQuick
import QtQuick.Controls
import Didid

// Whom the employee reports to, its department, its direct reports, and a hire under it.
ProfileCard {
    id: card
    objectName: "teamCard"
    required property ProfileModel profile
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                              ThemePalette.primary.b, 0.45)
    title: "Team"
    symbol: "person.2"

    Column {
        width: card.width - 36
        spacing: 14

        Item {
            width: parent.width
            height: 26
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Reports to"
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AvatarView {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.profile.hasManager
                    name: card.profile.managerName
                    avatar: card.profile.managerAvatar
                    size: 18
                }
                CrescentMark {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !card.profile.hasManager
                    width: 11; height: 11
                    reveal: 1
                    tint: ThemePalette.secondary
                }
                ProfileTextButton {
                    id: managerButton
                    objectName: "managerMenuButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.profile.managerName
                    tone: "strong"
                    size: 13
                    onClicked: managerMenu.popup(managerButton, 0, managerButton.height)
                }
            }
            PlainMenu {
                id: managerMenu
                objectName: "managerMenu"
                PlainMenuItem { text: "You (CEO)"; onTriggered: card.profile.reparent("") }
                PlainMenuSeparator {}
                Repeater {
                    model: card.profile.managerChoices
                    delegate: PlainMenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: card.profile.reparent(modelData.id)
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 26
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Department"
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.profile.hasDepartment
                    width: 8; height: 8; radius: 4
                    color: Qt.hsva(card.profile.departmentHue, 0.55, 0.85, 1)
                }
                ProfileTextButton {
                    id: departmentButton
                    objectName: "departmentMenuButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.profile.departmentName
                    tone: "strong"
                    size: 13
                    onClicked: departmentMenu.popup(departmentButton, 0, departmentButton.height)
                }
            }
            PlainMenu {
                id: departmentMenu
                objectName: "departmentMenu"
                PlainMenuItem { text: "None"; onTriggered: card.profile.setDepartment("") }
                PlainMenuSeparator {}
                Repeater {
                    model: card.profile.departments
                    delegate: PlainMenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: card.profile.setDepartment(modelData.id)
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "reportsLine"
                text: card.profile.reportsLine
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
            FlowRow {
                width: parent.width
                spacing: 6
                visible: card.profile.reports.length > 0
                Repeater {
                    model: card.profile.reports
                    // The row places its chips at their implicit sizes.
                    delegate: Rectangle {
                        required property var modelData
                        implicitWidth: chip.implicitWidth + 14
                        implicitHeight: 26
                        radius: 13
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                        Row {
                            id: chip
                            x: 4
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            StatusAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.name
                                avatar: modelData.avatar
                                status: modelData.status
                                size: 18
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.firstName
                                textFormat: Text.PlainText
                                font: Tokens.font(12, Font.Medium)
                                color: ThemePalette.primary
                            }
                        }
                        TapHandler { onTapped: card.profile.openEmployee(modelData.id) }
                    }
                }
            }
            ProfileTextButton {
                x: -7
                text: "Hire a report for " + card.profile.firstName
                size: 12.5
                onClicked: card.profile.hireReport()
            }
        }
    }
}
