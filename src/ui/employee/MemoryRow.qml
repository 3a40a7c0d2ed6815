import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One memory of the memory tab: its text (or its editor), who saved it and when, its tags,
// the pin mark and the actions. The first row of a group carries the group's header; each
// row draws its part of the group's card. Edit mode and the edit buffer are the tab's.
Item {
    id: row
    objectName: "memoryRow"
    required property var tab
    required property string memoryId
    required property string body
    required property string meta
    required property string tags
    required property bool pinned
    required property string groupTitle
    required property string groupSymbol
    required property int groupCount
    required property bool firstOfGroup
    required property bool lastOfGroup
    required property bool firstGroup
    required property bool editing
    readonly property bool hovering: hover.hovered

    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    function tint(a) { return Qt.rgba(primary.r, primary.g, primary.b, a) }

    implicitHeight: header.height + piece.height

    Item {
        id: header
        width: parent.width
        height: row.firstOfGroup ? (row.firstGroup ? 0 : 22) + headerRow.implicitHeight + 8 : 0
        visible: row.firstOfGroup
        Row {
            id: headerRow
            objectName: "memoryGroupHeader"
            x: 4
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            spacing: 7
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: row.groupSymbol
                size: 11.5
                font.weight: Font.DemiBold
                color: row.secondary
            }
            Text {
                objectName: "memoryGroupTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: row.groupTitle
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.DemiBold)
                color: row.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.groupCount
                textFormat: Text.PlainText
                font.family: Tokens.monoFamily
                font.pixelSize: 12
                color: row.tertiary
            }
        }
    }

    Item {
        id: piece
        y: header.height
        width: parent.width
        height: content.implicitHeight + 22
        clip: true

        // The group's card, cut so only this row's part shows.
        Rectangle {
            y: row.firstOfGroup ? 0 : -12
            width: parent.width
            height: piece.height + (row.firstOfGroup ? 0 : 12) + (row.lastOfGroup ? 0 : 12)
            radius: 12
            color: row.tint(0.03)
            border.width: 1
            border.color: row.tint(0.07)
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: row.firstOfGroup || row.lastOfGroup ? 11 : 0
            color: row.tint(row.hovering ? 0.025 : 0)
            Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
        }
        Rectangle {
            objectName: "memoryDivider"
            visible: !row.lastOfGroup
            x: 14
            width: parent.width - 14
            anchors.bottom: parent.bottom
            height: 1
            color: row.tint(0.06)
        }

        RowLayout {
            id: content
            x: 14
            y: 11
            width: parent.width - 28
            spacing: 12

            SymbolIcon {
                objectName: "memoryPinMark"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 4
                visible: row.pinned
                symbol: "pin.fill"
                size: 9.5
                color: Qt.rgba(1, 0.58, 0, 1)
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 5

                TextEdit {
                    objectName: "memoryBody"
                    Layout.fillWidth: true
                    visible: !row.editing
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: row.body
                    font: Tokens.font(13.5)
                    color: row.primary
                    selectionColor: ThemePalette.selection
                }

                ScrollView {
                    id: editScroller
                    Layout.fillWidth: true
                    visible: row.editing
                    readonly property real lineHeight: editField.font.pixelSize + 5
                    Layout.preferredHeight: Math.min(editField.implicitHeight, 10 * lineHeight)
                    // The text wraps: a horizontal bar would only lie over a one-line field.
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    PlainTextArea {
                        id: editField
                        objectName: "memoryEditField"
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        padding: 0
                        background: null
                        font: Tokens.font(13.5)
                        color: row.primary
                        selectByMouse: true
                        placeholderText: "Memory"
                        placeholderTextColor: row.tint(0.35)
                        onTextChanged: if (row.editing && text !== row.tab.editText) row.tab.editText = text
                        Keys.priority: Keys.BeforeItem
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Escape) {
                                event.accepted = true
                                // A changed text stays: Escape only gives the keys back.
                                if (!row.tab.leaveEdit()) editField.focus = false
                                return
                            }
                            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                            event.accepted = true
                            if (event.modifiers & Qt.ShiftModifier) editField.insert(editField.cursorPosition, "\n")
                            else row.tab.save()
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        objectName: "memoryMeta"
                        text: row.meta
                        textFormat: Text.PlainText
                        font: Tokens.font(11)
                        color: row.tertiary
                    }
                    Text {
                        objectName: "memoryTags"
                        Layout.fillWidth: true
                        visible: row.tags !== ""
                        text: row.tags
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Tokens.font(11)
                        color: row.tertiary
                    }
                }
            }

            Row {
                objectName: "memoryActions"
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 6
                opacity: row.hovering || row.editing ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Tokens.quick.duration } }
                ProfileTextButton {
                    objectName: "memoryPin"
                    visible: !row.editing
                    text: row.pinned ? "Unpin" : "Pin"
                    size: 11.5
                    onClicked: row.tab.togglePin(row.memoryId)
                }
                ProfileTextButton {
                    objectName: "memoryEdit"
                    visible: !row.editing
                    text: "Edit"
                    size: 11.5
                    onClicked: row.tab.beginEdit(row.memoryId)
                }
                ProfileTextButton {
                    objectName: "memoryForget"
                    visible: !row.editing
                    text: "Forget"
                    tone: "destructive"
                    size: 11.5
                    onClicked: row.tab.forget(row.memoryId)
                }
                ProfileTextButton {
                    objectName: "memoryCancel"
                    visible: row.editing
                    text: "Cancel"
                    size: 11.5
                    onClicked: row.tab.cancelEdit()
                }
                ProfileTextButton {
                    objectName: "memorySave"
                    visible: row.editing
                    text: "Save"
                    tone: "strong"
                    size: 11.5
                    onClicked: row.tab.save()
                }
            }
        }
    }

    // The editor shows the tab's buffer (the stored text when editing starts) and takes the keys.
    function showEditor() {
        if (!row.editing) return
        editField.text = row.tab.editText
        editField.cursorPosition = editField.length
        editField.forceActiveFocus()
    }
    onEditingChanged: showEditor()
    Component.onCompleted: showEditor()
    Connections {
        target: row.tab
        function onEditTextChanged() {
            if (row.editing && editField.text !== row.tab.editText) editField.text = row.tab.editText
        }
    }

    HoverHandler { id: hover }
}
