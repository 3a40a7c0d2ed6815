import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One memory on the memory page: its importance, its text (or the inline editor), a line
// of pin mark, scope, tags, author and time, and while hovered or editing the pin, edit
// and delete buttons. The editor's draft, the busy state and every write are the page's.
Item {
    id: card
    required property var page
    required property string memoryId
    required property string body
    required property bool pinned
    required property int litDots
    required property string importanceTip
    required property string scopeLabel
    required property bool showScope
    required property var tags
    required property string authorKind
    required property string authorId
    required property string authorText
    required property date updatedAt
    required property bool editing
    required property bool busy
    objectName: "memoryCard_" + memoryId
    readonly property bool hovering: hover.hovered
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    implicitHeight: Math.max(84, content.implicitHeight + 24)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, card.hovering ? 0.065 : 0.04)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, card.pinned ? 0.18 : 0.06)
        Behavior on color { QuickMotion {} }
    }
    HoverHandler { id: hover }

    RowLayout {
        id: content
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 12

        MemoryImportanceDots {
            objectName: "memoryDots"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 6
            lit: card.litDots
            tip: card.importanceTip
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 7

            TextEdit {
                objectName: "memoryBody"
                Layout.fillWidth: true
                visible: !card.editing
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: card.body
                font: Tokens.font(13)
                color: ThemePalette.primary
                selectionColor: ThemePalette.selection
            }

            MemoryTextWell {
                id: well
                objectName: "memoryEditWell"
                Layout.fillWidth: true
                visible: card.editing
                placeholder: "Memory"
                onTextChanged: if (card.editing) card.page.setDraft(card.memoryId, text)
                onSubmit: card.save()
                // A changed draft stays: Escape only takes the keys back to the page.
                onCancel: if (!card.page.leaveEdit(card.memoryId)) well.field.focus = false
            }

            Row {
                visible: card.editing
                spacing: 8
                SoftButton {
                    objectName: "memorySave"
                    text: "Save"
                    enabled: !card.busy && card.page.canSave(well.text)
                    onClicked: card.save()
                }
                Text {
                    objectName: "memoryCancelEdit"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                    TapHandler { onTapped: card.page.cancelEdit(card.memoryId) }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            Flow {
                objectName: "memoryMeta"
                Layout.fillWidth: true
                spacing: 7
                SymbolIcon {
                    objectName: "memoryPinMark"
                    visible: card.pinned
                    height: authorLabel.height
                    verticalAlignment: Text.AlignVCenter
                    symbol: "pin.fill"
                    size: 9.5
                    color: "orange"
                }
                Pill {
                    objectName: "memoryScopePill"
                    visible: card.showScope
                    text: card.scopeLabel
                }
                Repeater {
                    model: card.tags
                    Pill {
                        required property string modelData
                        text: modelData
                    }
                }
                Text {
                    id: authorLabel
                    objectName: "memoryAuthor"
                    visible: card.authorText !== ""
                    text: card.authorText
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5, Font.Medium)
                    color: ThemePalette.secondary
                }
                PersonChip {
                    visible: card.authorKind === "employee"
                    employeeId: card.authorId
                    size: 14
                }
                Text {
                    text: "\u00b7"
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: card.tertiary
                }
                RelativeTime {
                    id: when
                    objectName: "memoryWhen"
                    date: card.updatedAt
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: ThemePalette.secondary
                    HoverHandler { id: whenHover }
                    PlainTip.visible: whenHover.hovered
                    PlainTip.delay: 600
                    PlainTip.text: whenHover.hovered ? card.page.dateTip(card.updatedAt) : ""
                }
            }
        }

        Row {
            objectName: "memoryActions"
            Layout.alignment: Qt.AlignTop
            spacing: 2
            opacity: card.hovering || card.editing ? 1 : 0
            enabled: !card.busy
            MemoryIconButton {
                objectName: "memoryPin"
                symbol: card.pinned ? "pin.slash" : "pin"
                help: card.pinned ? "Unpin" : "Pin to top"
                onClicked: card.page.togglePin(card.memoryId)
            }
            MemoryIconButton {
                objectName: "memoryEdit"
                symbol: "pencil"
                help: "Edit"
                onClicked: card.page.beginEdit(card.memoryId)
            }
            MemoryIconButton {
                objectName: "memoryDelete"
                symbol: "trash"
                help: "Delete"
                onClicked: card.page.requestDelete(card.memoryId)
            }
        }
    }

    function save() {
        if (!card.busy && card.page.canSave(well.text)) card.page.save(card.memoryId)
    }
    // The editor opens on the page's draft: the stored text when editing starts.
    function showEditor() {
        if (!card.editing) return
        well.text = card.page.draft(card.memoryId)
        well.field.cursorPosition = well.text.length
        // Typing and Escape reach the editor without a click first; once it is shown, as a
        // hidden item takes no focus.
        Qt.callLater(card.focusEditor)
    }
    function focusEditor() {
        if (card.editing) well.field.forceActiveFocus()
    }
    onEditingChanged: showEditor()
    Component.onCompleted: showEditor()
}
