import QtQuick
import QtQuick.Controls
import Didid

// The board's inline editor for new tasks of one column: a title, files to attach (chosen or
// dropped) and an assignee. Return creates a task and keeps the card open for the next one;
// the cancel button closes it, and so does Esc while it holds nothing; with a title or files
// Esc first warns. The model does the work; a refused create keeps what was typed.
Item {
    id: card
    objectName: "quickAddCard"
    property string status: "todo"
    property string projectId
    signal created(string taskId)
    signal closed()

    property bool droppingFiles: false
    readonly property QuickAddModel model: quick
    readonly property color primary: ThemePalette.primary

    implicitWidth: 248
    implicitHeight: content.implicitHeight + 20

    QuickAddModel {
        id: quick
        status: card.status
        projectId: card.projectId
        onCreated: (taskId) => card.created(taskId)
        onAttempted: field.forceActiveFocus()
    }

    // A kept card comes back with its title: typing goes on at its end.
    Component.onCompleted: {
        field.cursorPosition = field.length
        field.forceActiveFocus()
    }
    Keys.onEscapePressed: escapeGuard.escape()
    DraftEscape {
        id: escapeGuard
        changed: quick.title.trim() !== "" || quick.files.length > 0
        onDiscard: card.closed()
    }
    Connections {
        target: quick
        function onTitleChanged() { escapeGuard.edited() }
        function onFilesChanged() { escapeGuard.edited() }
    }

    Rectangle {
        objectName: "quickAddFill"
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, card.droppingFiles ? 0.11 : 0.07)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.accent.r, ThemePalette.accent.g, ThemePalette.accent.b,
                              card.droppingFiles ? 1 : 0.5)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
        Behavior on border.color { ColorAnimation { duration: Tokens.quick.duration } }
    }

    Column {
        id: content
        x: 10
        y: 10
        width: card.width - 20
        spacing: 8

        PlainTextArea {
            id: field
            objectName: "quickAddTitle"
            tabMovesFocus: true
            width: parent.width
            // One to four lines; the text scrolls inside beyond that.
            height: Math.min(implicitHeight, topPadding + bottomPadding + fieldMetrics.lineSpacing * 4)
            clip: true
            padding: 0
            background: Item {}
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Tokens.font(13, Font.Medium)
            color: ThemePalette.primary
            placeholderText: qsTr("Task title")
            placeholderTextColor: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, 0.35)
            text: quick.title
            onTextChanged: if (text !== quick.title) quick.title = text
            Keys.onReturnPressed: (event) => quick.create()
            Keys.onEnterPressed: (event) => quick.create()
            Keys.onEscapePressed: escapeGuard.escape()
            // Esc belongs to the card while the field has focus, not to the window.
            Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
            FontMetrics { id: fieldMetrics; font: field.font }
        }
        DraftEscapeWarning { guard: escapeGuard; width: parent.width }

        Column {
            objectName: "quickAddFiles"
            visible: quick.files.length > 0
            width: parent.width
            spacing: 2
            Repeater {
                model: quick.files
                Item {
                    id: fileRow
                    objectName: "quickAddFile"
                    required property var modelData
                    readonly property string name: modelData.name
                    width: parent.width
                    height: 16
                    Text {
                        objectName: "quickAddFileName"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - removeFile.width - 4)
                        text: fileRow.name
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        font: Tokens.font(11.5)
                        color: ThemePalette.secondary
                    }
                    Item {
                        id: removeFile
                        objectName: "quickAddRemoveFile"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "xmark"
                            size: 8.5
                            font.weight: Font.Bold
                            color: ThemePalette.secondary
                        }
                        HoverHandler { id: removeHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: quick.removeFile(fileRow.modelData.path) }
                        PlainTip.visible: removeHover.hovered
                        PlainTip.delay: 600
                        PlainTip.text: qsTr("Don't attach ") + fileRow.name
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 22

            // Assignee menu.
            Rectangle {
                id: assignee
                objectName: "quickAddAssignee"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                // Room left of the buttons; a long name is cut to fit it.
                readonly property real room: parent.width - buttons.width - 8
                width: assigneeLabel.implicitWidth + 14
                height: 22
                radius: 11
                color: Qt.rgba(card.primary.r, card.primary.g, card.primary.b, 0.06)
                readonly property var person: (Views.peopleRevision, Views.person(quick.assigneeId))
                Row {
                    id: assigneeLabel
                    x: 7
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    AvatarView {
                        visible: quick.assigneeKnown
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        name: quick.assigneeName
                        avatar: ({ emoji: assignee.person.emoji, symbol: assignee.person.symbol,
                                   hue: assignee.person.hue, glyphSeed: assignee.person.glyphSeed })
                    }
                    SymbolIcon {
                        visible: !quick.assigneeKnown
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "person.crop.circle.dashed"
                        size: 11.5
                        color: ThemePalette.secondary
                    }
                    Text {
                        objectName: "quickAddAssigneeName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(0, assignee.room - 14 - 16 - 5))
                        text: quick.assigneeName
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Tokens.font(11.5, Font.Medium)
                        color: ThemePalette.secondary
                    }
                }
                HoverHandler { id: assigneeHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: assigneeMenu.popup(assignee, 0, assignee.height + 2) }
                PlainTip.visible: assigneeHover.hovered && !assigneeMenu.visible
                PlainTip.delay: 600
                PlainTip.text: qsTr("Assign to")

                PlainMenu {
                    id: assigneeMenu
                    objectName: "quickAddAssigneeMenu"
                    PlainMenuItem { text: qsTr("Unassigned"); onTriggered: quick.assigneeId = "" }
                    PlainMenuSeparator { visible: quick.employees.length > 0; height: visible ? implicitHeight : 0 }
                    Instantiator {
                        model: quick.employees
                        delegate: PlainMenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: quick.assigneeId = modelData.id
                        }
                        onObjectAdded: (index, object) => assigneeMenu.insertItem(index + 2, object)
                        onObjectRemoved: (index, object) => assigneeMenu.removeItem(object)
                    }
                }
            }

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                QuickAddIconButton {
                    id: attach
                    objectName: "quickAddAttach"
                    symbol: "paperclip"
                    tip: qsTr("Attach files (or drop them here)")
                    onClicked: attachMenu.popup(attach, 0, attach.height + 2)
                    PlainMenu {
                        id: attachMenu
                        PlainMenuItem { text: qsTr("Attach files…"); onTriggered: fileDialog.open() }
                        PlainMenuItem { text: qsTr("Attach folder…"); onTriggered: folderDialog.open() }
                    }
                }
                QuickAddIconButton {
                    objectName: "quickAddCancel"
                    symbol: "xmark"
                    tip: qsTr("Cancel (Esc)")
                    onClicked: card.closed()
                }
                QuickAddIconButton {
                    objectName: "quickAddCreate"
                    symbol: "return"
                    tip: qsTr("Create task (Return)")
                    filled: true
                    enabled: quick.canCreate
                    onClicked: quick.create()
                }
            }
        }
    }

    // Files and folders dragged from elsewhere; anything that is no local file is left out.
    DropArea {
        objectName: "quickAddDrop"
        anchors.fill: parent
        onEntered: (drag) => {
            drag.accepted = drag.hasUrls
            card.droppingFiles = drag.hasUrls
        }
        onExited: card.droppingFiles = false
        onDropped: (drop) => {
            card.droppingFiles = false
            if (drop.hasUrls && quick.addUrls(drop.urls)) drop.acceptProposedAction()
            else drop.accepted = false
        }
    }

    ChooserDialog {
        id: fileDialog
        objectName: "quickAddFilesDialog"
        title: qsTr("Choose files to attach")
        multiple: true
        acceptLabel: qsTr("Attach")
        onAccepted: (urls) => quick.addUrls(urls)
        onFinished: field.forceActiveFocus()
    }
    ChooserDialog {
        id: folderDialog
        objectName: "quickAddFolderDialog"
        title: qsTr("Choose files to attach")
        folders: true
        acceptLabel: qsTr("Attach")
        onAccepted: (urls) => quick.addUrls(urls)
        onFinished: field.forceActiveFocus()
    }
}
