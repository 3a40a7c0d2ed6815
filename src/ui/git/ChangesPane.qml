import QtQuick
import QtQuick.Controls
import Didid

// The changed files with their ticks, the all-files box and its menu, and the composer.
Item {
    id: root
    property GitPageModel page
    readonly property GitModel repo: page ? page.active : null
    readonly property int total: repo ? repo.changeCount : 0

    // The commit button's shortcut, only while it could be pressed.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.visible && root.page !== null && root.page.ready
        onActivated: root.page.commit()
    }

    GitPlaceholder {
        objectName: "nothingToCommit"
        visible: root.total === 0
        width: parent.width
        height: parent.height - composer.height
        text: root.page ? root.page.nothingToCommit : ""
    }

    Item {
        id: header
        visible: root.total > 0
        width: parent.width
        height: 34
        Row {
            x: 14
            height: parent.height
            spacing: 8
            GitCheckbox {
                objectName: "allTick"
                anchors.verticalCenter: parent.verticalCenter
                state: root.page ? root.page.headerTick : "off"
                onToggle: root.page.toggleAll()
            }
            Text {
                objectName: "changeCount"
                anchors.verticalCenter: parent.verticalCenter
                text: root.page ? root.page.changeCountText : ""
                textFormat: Text.PlainText
                font: Tokens.font(11.5, Font.Medium)
                color: GitTints.tertiary
            }
        }
        Item {
            id: more
            objectName: "changesMore"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 11; color: GitTints.tertiary }
            TapHandler { onTapped: moreMenu.popup(more, 0, more.height + 4) }
            PlainTip.visible: moreHover.hovered
            PlainTip.text: "More"
            HoverHandler { id: moreHover }
            PlainMenu {
                id: moreMenu
                PlainMenuItem {
                    objectName: "discardAll"
                    text: "Discard All Changes…"
                    onTriggered: root.page.askDiscardAll()
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "changesList"
        visible: root.total > 0
        y: header.height
        width: parent.width
        height: parent.height - header.height - composer.height
        clip: true
        leftMargin: 6
        rightMargin: 6
        bottomMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        model: root.repo ? root.repo.changes : null
        ScrollBar.vertical: ScrollBar {}
        delegate: ChangeRow {
            objectName: "changeRow_" + model.path
            width: list.width - 12
            letter: model.letter
            help: root.page.letterHelp(model.kind)
            name: model.name
            directory: model.directory
            additions: model.additions
            deletions: model.deletions
            showCounts: model.hasDiff && !model.isBinary && model.additions + model.deletions > 0
            included: root.page.excluded.indexOf(model.path) < 0
            selected: root.page.selectionKind === "file" && root.page.selectionValue === model.path
            onToggle: root.page.toggle(model.path)
            onPicked: root.page.select("file", model.path)
            onMenuAsked: {
                fileMenu.path = model.path
                fileMenu.deleted = model.kind === "deleted"
                fileMenu.popup()
            }
        }
    }

    PlainMenu {
        id: fileMenu
        objectName: "fileMenu"
        property string path
        property bool deleted: false
        PlainMenuItem {
            text: "Open in Didid"
            visible: !fileMenu.deleted
            height: visible ? implicitHeight : 0
            onTriggered: root.page.openFile(fileMenu.path)
        }
        PlainMenuItem {
            text: "Reveal in File Manager"
            visible: !fileMenu.deleted
            height: visible ? implicitHeight : 0
            onTriggered: root.page.revealFile(fileMenu.path)
        }
        PlainMenuItem {
            text: "Copy path"
            onTriggered: root.page.copy(fileMenu.path)
        }
        PlainMenuSeparator {}
        PlainMenuItem {
            objectName: "discardOne"
            text: "Discard changes…"
            onTriggered: root.page.askDiscard([fileMenu.path])
        }
    }

    CommitComposer {
        id: composer
        objectName: "commitComposer"
        page: root.page
        width: parent.width
        height: implicitHeight
        anchors.bottom: parent.bottom
    }
}
