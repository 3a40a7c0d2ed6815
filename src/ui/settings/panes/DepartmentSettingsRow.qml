import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One department: its colour, name and purpose edited in place, member count, head, and a
// menu of symbol, colour and delete.
Item {
    id: row
    objectName: "departmentRow"
    width: parent ? parent.width : 400
    property var page
    property string departmentId
    property string name
    property string purpose
    property string icon
    property string dotColor
    property string headId
    property string headName: "No head"
    property string members
    property string deleteTitle
    property string deleteMessage
    property bool busy: false
    implicitHeight: line.implicitHeight + 28
    // In a list of its own the row draws the group's hairline above itself.
    property bool hairline: false
    Rectangle {
        visible: row.hairline
        y: -1
        width: row.width
        height: 1
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
    }

    // Narrow, the head and the menu go under the name and purpose.
    readonly property bool stacked: width - head.implicitWidth - moreButton.implicitWidth - 2 * 24 < 180

    GridLayout {
        id: line
        y: 14
        width: parent.width
        columns: 3
        columnSpacing: 24
        rowSpacing: 10
        RowLayout {
            Layout.fillWidth: true
            Layout.columnSpan: row.stacked ? 3 : 1
            Layout.alignment: Qt.AlignTop
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 7
                width: 8
                height: 8
                radius: 4
                color: row.dotColor
            }
            Column {
                Layout.fillWidth: true
                spacing: 4
                // Each field reaches 5 points left of the text (its fill's padding) and
                // stops at the row's right edge: past it, it would leave the list.
                InlineTextField {
                    objectName: "departmentNameField"
                    width: parent.width + 5
                    placeholderText: "Name"
                    value: row.name
                    size: 13
                    weight: Font.Medium
                    onCommit: (text) => row.page.rename(row.departmentId, text)
                }
                InlineTextField {
                    objectName: "departmentPurposeField"
                    width: parent.width + 5
                    placeholderText: "What it's for"
                    value: row.purpose
                    size: 12.5
                    secondary: true
                    onCommit: (text) => row.page.setPurpose(row.departmentId, text)
                }
                Text {
                    objectName: "departmentMembers"
                    text: row.members
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5)
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                }
            }
        }
        HeadPicker {
            id: head
            objectName: "departmentHeadPicker"
            choices: row.page.headChoices
            selectedName: row.headName
            enabled: !row.busy
            PlainTip.visible: hovered
            PlainTip.text: "Department head"
            onChoose: (id) => row.page.setHead(row.departmentId, id)
        }
        SettingsButton {
            id: moreButton
            objectName: "departmentMoreButton"
            text: "\u2026"
            enabled: !row.busy
            PlainTip.visible: hovered
            PlainTip.text: "More"
            onClicked: moreButton.openMore(moreButton, 0, moreButton.height + 4)
            // Made when it opens and gone when it closes: a chart or list of many rows would
            // otherwise make every row's entries before anything shows.
            property PlainMenu more: null
            function openMore(...at) {
                if (!moreButton.more) moreButton.more = moreComponent.createObject(moreButton)
                moreButton.more.popup(...at)
            }
            Component {
                id: moreComponent
                PlainMenu {
                    id: more
                    madeOnOpen: true
                    PlainMenu {
                        title: "Icon"
                        Repeater {
                            model: row.page.icons
                            PlainMenuItem {
                                text: modelData
                                checkable: true
                                checked: modelData === row.icon
                                onTriggered: row.page.setIcon(row.departmentId, modelData)
                            }
                        }
                    }
                    PlainMenuItem { text: "New Colour"; onTriggered: row.page.newColour(row.departmentId) }
                    PlainMenuSeparator {}
                    PlainMenuItem {
                        objectName: "deleteDepartmentItem"
                        text: "Delete Department\u2026"
                        onTriggered: deleteConfirm.open()
                    }
                }
            }
        }
        Item { visible: row.stacked; Layout.fillWidth: true; implicitHeight: 1 }
    }

    PaneConfirm {
        id: deleteConfirm
        title: row.deleteTitle
        message: row.deleteMessage
        actionText: "Delete Department"
        actionName: "deleteDepartmentConfirm"
        onConfirmed: row.page.remove(row.departmentId)
    }
}
