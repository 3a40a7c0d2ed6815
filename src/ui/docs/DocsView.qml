import QtQuick
import QtQuick.Controls
import Didid

// The docs page: the header with the project and workspace tabs and the search, the
// status row (match count, "Recently modified" or the breadcrumb), then the open folder's
// entries (or the search hits), the empty texts, the drop target and the trash question.
// Everything it shows and does is the page model's.
FocusScope {
    id: root
    objectName: "page"
    readonly property string pageType: "DocsView"
    readonly property alias model: docs
    property bool dropping: false
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    DocsPageModel { id: docs }
    Component.onCompleted: docs.appear()

    // The search field edits the query; the page clears it (a folder opened, a new entry).
    Connections {
        target: docs
        function onChanged() { if (search.text !== docs.query) search.text = docs.query }
    }

    PageHeader {
        id: header
        width: parent.width
        title: "Docs"
        subtitle: docs.subtitle
        divider: true
        actions: Component {
            Row {
                id: actionsRow
                property int density: 0
                spacing: 6
                HeaderButton {
                    objectName: "docsRevealButton"
                    visible: parent.density < 2
                    square: true
                    symbol: "folder"
                    PlainTip.visible: hovered
                    PlainTip.text: "Show in File Manager"
                    PlainTip.delay: 600
                    onClicked: docs.reveal()
                }
                HeaderButton {
                    objectName: "docsNewFolderButton"
                    visible: parent.density === 0
                    symbol: "folder.badge.plus"
                    text: "New folder"
                    onClicked: docs.beginCreate("folder")
                }
                HeaderButton {
                    objectName: "docsAddFilesButton"
                    visible: parent.density === 0
                    symbol: "square.and.arrow.down"
                    text: "Add files\u2026"
                    onClicked: docs.chooseFiles()
                }
                HeaderMenu {
                    objectName: "docsMoreMenu"
                    visible: parent.density > 0
                    square: true
                    symbol: "ellipsis"
                    PlainTip.visible: hovered
                    PlainTip.text: "More"
                    PlainTip.delay: 600
                    PlainMenuItem { text: "New Folder"; onTriggered: docs.beginCreate("folder") }
                    PlainMenuItem { text: "Add Files\u2026"; onTriggered: docs.chooseFiles() }
                    PlainMenuSeparator { visible: actionsRow.density === 2; height: visible ? implicitHeight : 0 }
                    PlainMenuItem {
                        visible: actionsRow.density === 2
                        height: visible ? implicitHeight : 0
                        text: "Show in File Manager"
                        onTriggered: docs.reveal()
                    }
                }
                HeaderButton {
                    objectName: "docsNewNoteButton"
                    prominent: true
                    square: parent.density === 2
                    iconOnly: parent.density === 2
                    symbol: "plus"
                    text: "New note"
                    PlainTip.visible: hovered
                    PlainTip.text: "New note"
                    PlainTip.delay: 600
                    onClicked: docs.beginCreate("note")
                }
            }
        }

        Item {
            width: header.width - 56
            height: 40
            PageTab {
                id: projectTab
                objectName: "docsProjectTab"
                text: docs.projectTab
                selected: !docs.shared
                onClicked: docs.setShared(false)
            }
            PageTab {
                objectName: "docsWorkspaceTab"
                anchors.left: projectTab.right
                anchors.leftMargin: 12 + 8
                text: "Workspace"
                selected: docs.shared
                onClicked: docs.setShared(true)
            }
            HeaderSearchField {
                id: search
                objectName: "docsSearch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(130, Math.min(220, parent.width - projectTab.width - 120))
                prompt: "Search docs"
                onTextChanged: docs.query = text
            }
        }
    }

    // ---- The status row
    Item {
        id: status
        anchors.top: header.bottom
        width: parent.width
        height: 34 + 6
        Text {
            textFormat: Text.PlainText
            objectName: "docsStatus"
            visible: docs.statusMode !== "folder"
            x: 28
            y: 6
            height: 34
            verticalAlignment: Text.AlignVCenter
            text: docs.statusText
            font: Tokens.font(12, Font.Medium)
            color: docs.statusMode === "search" ? ThemePalette.secondary : root.tertiary
        }
        Row {
            objectName: "docsBreadcrumb"
            visible: docs.statusMode === "folder"
            x: 28 - 7
            y: 6
            height: 34
            spacing: 2
            Repeater {
                model: docs.crumbs
                delegate: Row {
                    spacing: 2
                    height: 34
                    SymbolIcon {
                        visible: index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.right"
                        size: 8.5
                        font.weight: Font.DemiBold
                        color: root.tertiary
                    }
                    ProfileTextButton {
                        objectName: "docsCrumb"
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        size: 12
                        onClicked: docs.openFolder(modelData.target)
                    }
                }
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 8.5
                font.weight: Font.DemiBold
                color: root.tertiary
            }
            Text {
                objectName: "docsCrumbLast"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 7
                rightPadding: 7
                text: docs.lastCrumb
                textFormat: Text.PlainText
                font: Tokens.font(12, Font.DemiBold)
                color: ThemePalette.primary
            }
        }
    }

    // ---- The entries
    Item {
        id: body
        anchors.top: status.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: listMenu.popup()
        }

        ListView {
            id: list
            objectName: "docsList"
            visible: docs.content === "list"
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            bottomMargin: 10
            clip: true
            spacing: 1
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: docs.rows
            header: Item {
                width: list.width
                height: nameRow.active ? 51 : 0
                Loader {
                    id: nameRow
                    active: docs.creating !== ""
                    width: parent.width
                    sourceComponent: Component {
                        DocsNameRow {
                            width: list.width
                            kind: docs.creating
                            noteSymbol: docs.noteSymbol
                            name: docs.newName
                            onEdited: (text) => docs.newName = text
                            onCommit: docs.commitCreate()
                            onCancel: docs.cancelCreate()
                        }
                    }
                }
            }
            delegate: DocRow {
                width: list.width
                page: docs
                path: model.path
                name: model.name
                symbol: model.symbol
                isFolder: model.isFolder
                meta: model.meta
                selected: model.selected
                renaming: model.renaming
            }
            add: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.quick.duration } }
            displaced: Transition { NumberAnimation { property: "y"; duration: Motion.quick.duration; easing: Motion.quick.easing } }
        }

        Column {
            objectName: "docsEmpty"
            visible: docs.content === "empty"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -20
            width: Math.min(parent.width - 48, 380)
            spacing: 8
            Text {
                objectName: "docsEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: docs.emptyTitle
                textFormat: Text.PlainText
                font: Tokens.font(17, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                objectName: "docsEmptyBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: docs.emptyBody
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
        }

        PlainMenu {
            id: listMenu
            objectName: "docsListMenu"
            PlainMenuItem { objectName: "docsListNewNote"; text: "New Note"; onTriggered: docs.beginCreate("note") }
            PlainMenuItem { text: "New Folder"; onTriggered: docs.beginCreate("folder") }
            PlainMenuItem { text: "Add Files\u2026"; onTriggered: docs.chooseFiles() }
            PlainMenuSeparator { visible: docs.content !== "empty"; height: visible ? implicitHeight : 0 }
            PlainMenuItem {
                visible: docs.content !== "empty"
                height: visible ? implicitHeight : 0
                text: "Show in File Manager"
                onTriggered: docs.reveal()
            }
        }
    }

    // ---- Dropping files
    FileDropOverlay {
        anchors.fill: parent
        shown: root.dropping
        label: docs.dropLabel
    }
    DropArea {
        objectName: "docsDropArea"
        anchors.fill: parent
        onEntered: (drag) => {
            if (!drag.hasUrls) { drag.accepted = false; return }
            root.dropping = true
        }
        onExited: root.dropping = false
        onDropped: (drop) => {
            root.dropping = false
            if (drop.hasUrls && docs.add(drop.urls)) drop.accept(Qt.CopyAction)
            else drop.accepted = false
        }
    }

    // ---- The trash question
    Rectangle {
        id: confirm
        objectName: "docsTrashConfirm"
        anchors.fill: parent
        visible: docs.trashPending
        color: Qt.rgba(0, 0, 0, 0.28)
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
        Keys.onEscapePressed: docs.dismissTrash()
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: docs.dismissTrash() }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 40)
            height: confirmColumn.implicitHeight + 40
            radius: 14
            color: ThemePalette.current.windowBackground
            border.width: 1
            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Text {
                    objectName: "docsTrashTitle"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: docs.trashTitle
                    textFormat: Text.PlainText
                    font: Tokens.font(14, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "docsTrashMessage"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: docs.trashMessage
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    SoftButton { objectName: "docsTrashCancel"; text: "Cancel"; onClicked: docs.dismissTrash() }
                    SoftButton {
                        objectName: "docsTrashConfirmButton"
                        text: "Move to Trash"
                        textColor: Qt.rgba(1, 0.23, 0.19, 0.9)
                        onClicked: docs.confirmTrash()
                    }
                }
            }
        }
    }
}
