import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Didid

// Whom the hire reports to (the CEO or anyone on the team) and which department they
// join: none, one of the workspace's, or one made on the spot.
Column {
    id: step
    property HireWizardModel wizard
    spacing: 26

    Column {
        width: step.width
        spacing: 10
        FieldLabel { text: "Reports to" }
        Grid {
            id: people
            objectName: "hirePeople"
            width: step.width
            columnSpacing: 10
            rowSpacing: 10
            columns: Math.max(1, Math.floor((step.width + 10) / (210 + 10)))
            readonly property real cell: (width - (columns - 1) * columnSpacing) / columns
            Repeater {
                model: step.wizard.people
                delegate: ChoiceCard {
                    id: person
                    required property string personId
                    required property string name
                    required property string title
                    required property var avatar
                    objectName: "hirePerson_" + (personId === "" ? "ceo" : personId)
                    width: people.cell
                    selected: step.wizard.reportsToId === personId
                    onClicked: step.wizard.reportsToId = personId
                    Row {
                        spacing: 11
                        width: parent.width
                        AvatarView {
                            anchors.verticalCenter: parent.verticalCenter
                            name: person.name
                            avatar: person.avatar
                            size: 32
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 43
                            spacing: 1
                            Text {
                                width: parent.width
                                text: person.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemePalette.primary
                                font: Tokens.font(13.5, Font.DemiBold)
                            }
                            Text {
                                width: parent.width
                                text: person.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: ThemePalette.secondary
                                font: Tokens.font(12)
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        width: step.width
        spacing: 10
        FieldLabel { text: "Department" }
        FlowRow {
            width: step.width
            spacing: 8
            Repeater {
                // Holds no chip itself: kept out of the row's layout.
                visible: false
                model: step.wizard.departments
                delegate: Rectangle {
                    id: chip
                    required property string departmentId
                    required property string name
                    required property real hue
                    readonly property bool selected: step.wizard.departmentId === departmentId
                    objectName: "hireDepartment_" + (departmentId === "" ? "none" : departmentId)
                    implicitWidth: chipRow.implicitWidth + 28
                    implicitHeight: 30
                    width: implicitWidth
                    height: implicitHeight
                    radius: 15
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   selected ? 0.12 : 0.04)
                    border.width: 1
                    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                          selected ? 0.5 : 0.08)
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: chip.hue >= 0
                            width: 8
                            height: 8
                            radius: 4
                            color: Qt.hsva(chip.hue - Math.floor(chip.hue), 0.55, 0.85, 1)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.name
                            textFormat: Text.PlainText
                            color: ThemePalette.primary
                            font: Tokens.font(13, Font.Medium)
                        }
                    }
                    TapHandler { onTapped: step.wizard.departmentId = chip.departmentId }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
            Item {
                objectName: "hireNewDepartment"
                visible: !step.wizard.addingDepartment
                implicitWidth: newRow.implicitWidth + 24
                implicitHeight: 30
                width: implicitWidth
                height: implicitHeight
                Shape {
                    id: dashed
                    anchors.fill: parent
                    antialiasing: true
                    ShapePath {
                        strokeWidth: 1
                        strokeColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.15)
                        strokeStyle: ShapePath.DashLine
                        dashPattern: [4, 3]
                        fillColor: "transparent"
                        startX: 15
                        startY: 0.5
                        PathLine { x: dashed.width - 15; y: 0.5 }
                        PathArc { x: dashed.width - 15; y: 29.5; radiusX: 14.5; radiusY: 14.5 }
                        PathLine { x: 15; y: 29.5 }
                        PathArc { x: 15; y: 0.5; radiusX: 14.5; radiusY: 14.5 }
                    }
                }
                Row {
                    id: newRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "plus"
                        size: 11
                        color: ThemePalette.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "New"
                        textFormat: Text.PlainText
                        color: ThemePalette.primary
                        font: Tokens.font(13, Font.Medium)
                    }
                }
                TapHandler { onTapped: step.wizard.addingDepartment = true }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Rectangle {
                visible: step.wizard.addingDepartment
                implicitWidth: 140 + 24
                implicitHeight: 30
                width: implicitWidth
                height: implicitHeight
                radius: 15
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                border.width: 1
                border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
                PlainTextField {
                    id: newField
                    objectName: "hireNewDepartmentField"
                    x: 12
                    width: 140
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: null
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                    placeholderText: "New department"
                    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.4)
                    text: step.wizard.newDepartment
                    onTextChanged: if (text !== step.wizard.newDepartment) step.wizard.newDepartment = text
                    // Return and Escape belong to the field, not to the stage or the window.
                    Keys.onShortcutOverride: (event) => event.accepted = event.key === Qt.Key_Return
                                             || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape
                    Keys.onReturnPressed: step.wizard.createDepartment()
                    Keys.onEnterPressed: step.wizard.createDepartment()
                    Keys.onEscapePressed: step.wizard.addingDepartment = false
                    onVisibleChanged: if (visible) forceActiveFocus()
                }
            }
        }
        Text {
            objectName: "hireDepartmentHint"
            width: step.width
            text: step.wizard.hint
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
            font: Tokens.font(12)
        }
    }
}
