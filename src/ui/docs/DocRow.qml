import QtQuick
import QtQuick.Controls
import Didid

// One file or folder of the docs list: icon, name and meta line, the hover actions, the
// context menu, the inline rename field, a click to open and a drag out as a file. The
// page does every file operation; the row only reports what the CEO did.
Item {
    id: row
    objectName: "docRow"
    property var page
    property string path
    property string name
    property string symbol
    property bool isFolder: false
    property string meta
    property bool selected: false
    property bool renaming: false
    readonly property bool hovering: hover.hovered
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    height: 50

    HoverRow {
        anchors.fill: parent
        selected: row.selected
    }
    HoverHandler { id: hover }

    PlainToolTip {
        id: pathTip
        objectName: "docRowTip"
        visible: hover.hovered && !row.renaming && !buttons.visible
        delay: 900
        text: row.path
        contentItem: Text {
            text: pathTip.text
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: ThemePalette.primary
        }
    }

    MouseArea {
        id: clicks
        objectName: "docRowArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                menu.popup()
                return
            }
            if (row.renaming) return
            if (buttons.visible && buttons.contains(mapToItem(buttons, mouse.x, mouse.y))) return
            row.page.open(row.path)
        }
    }

    // Dragged out as a file.
    DragHandler {
        id: dragOut
        target: null
        enabled: !row.renaming
    }
    Drag.active: dragOut.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/uri-list": row.page ? row.page.fileUrl(row.path) : "" })

    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 12
        DocIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: row.isFolder ? "folder" : row.symbol
        }
        // The name keeps the buttons' room, hovered or not: they never cover it, and a
        // click where it is drawn opens the file.
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 42 - 12 - trailing.width
            spacing: 2
            Text {
                objectName: "docRowName"
                visible: !row.renaming
                width: parent.width
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Tokens.font(13, Font.Medium)
                color: ThemePalette.primary
            }
            Loader {
                id: renameHost
                active: row.renaming
                visible: active
                width: parent.width
                sourceComponent: Component {
                    PlainTextField {
                        id: field
                        objectName: "docRenameField"
                        // Return, Escape or the focus loss ends the edit once; the field's
                        // loss of focus as it goes after Escape is no commit.
                        property bool ended: false
                        background: null
                        padding: 0
                        placeholderText: "Name"
                        color: ThemePalette.primary
                        font: Tokens.font(13, Font.Medium)
                        selectByMouse: true
                        Component.onCompleted: {
                            text = row.name
                            forceActiveFocus()
                        }
                        function finish(commit) {
                            if (ended) return
                            ended = true
                            if (commit) row.page.commitRename(row.path, text)
                            else row.page.cancelRename()
                        }
                        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                        Keys.onEscapePressed: finish(false)
                        Keys.onReturnPressed: finish(true)
                        Keys.onEnterPressed: finish(true)
                        onActiveFocusChanged: if (!activeFocus && row.renaming) finish(true)
                    }
                }
            }
            Text {
                objectName: "docRowMeta"
                width: parent.width
                text: row.meta
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.font(11.5)
                color: ThemePalette.secondary
            }
        }
        Item {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            width: buttons.implicitWidth
            height: 30
            Row {
                id: buttons
                objectName: "docRowButtons"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: opacity > 0
                opacity: row.hovering && !row.renaming ? 1 : 0
                Behavior on opacity { QuickMotion {} }
                ProfileTextButton { objectName: "docRename"; text: "Rename"; size: 11.5; onClicked: row.page.beginRename(row.path) }
                ProfileTextButton { objectName: "docReveal"; text: "Show in File Manager"; size: 11.5; onClicked: row.page.revealItem(row.path) }
                ProfileTextButton { objectName: "docDelete"; text: "Delete"; size: 11.5; onClicked: row.page.askTrash(row.path) }
            }
            SymbolIcon {
                id: chevron
                objectName: "docRowChevron"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isFolder && !buttons.visible
                symbol: "chevron.right"
                size: 10
                font.weight: Font.DemiBold
                color: row.tertiary
            }
        }
    }

    PlainMenu {
        id: menu
        objectName: "docRowMenu"
        PlainMenuItem { objectName: "docMenuOpen"; text: row.isFolder ? "Open" : "Preview"; onTriggered: row.page.open(row.path) }
        PlainMenuItem {
            objectName: "docMenuOpenDefault"
            visible: !row.isFolder
            height: visible ? implicitHeight : 0
            text: "Open With Default App"
            onTriggered: row.page.openDefault(row.path)
        }
        PlainMenuItem { objectName: "docMenuRename"; text: "Rename"; onTriggered: row.page.beginRename(row.path) }
        PlainMenuItem { objectName: "docMenuReveal"; text: "Show in File Manager"; onTriggered: row.page.revealItem(row.path) }
        PlainMenuItem { objectName: "docMenuCopyPath"; text: "Copy Path"; onTriggered: row.page.copyPath(row.path) }
        PlainMenuSeparator {}
        PlainMenuItem { objectName: "docMenuTrash"; text: "Move to Trash"; onTriggered: row.page.askTrash(row.path) }
    }
}
