import QtQuick
import QtQuick.Controls
import Didid

// One status column of the board: header with dot, label, count and add button; the
// quick-add slot or the "Add" row; the cards; the end marker and the empty placeholder.
// The whole column takes dropped cards at its end; each card takes them above itself.
Item {
    id: column
    property var board
    property var boardPage
    // The column's row.
    required property string status
    required property string label
    required property int count
    required property bool canAdd
    required property var cards
    readonly property bool composing: board.composingIn === status
    // The end of this column is where a drop lands: the column is targeted and none of
    // its cards is.
    readonly property bool endTargeted: board.targetColumn === status && !cardTargeted
    readonly property bool cardTargeted: {
        const target = board.targetCard
        if (target === "") return false
        for (let i = 0; i < cards.count; ++i)
            if (cards.get(i).taskId === target) return true
        return false
    }
    readonly property color statusColor: Tokens.taskStatusColor(status)
    readonly property color tint: ThemePalette.primary

    width: 272

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(column.tint.r, column.tint.g, column.tint.b, column.endTargeted ? 0.06 : 0.03)
        border.width: 1
        border.color: column.endTargeted ? Qt.rgba(column.statusColor.r, column.statusColor.g, column.statusColor.b, 0.5)
                                         : Qt.rgba(column.tint.r, column.tint.g, column.tint.b, 0.05)
    }

    // Drops anywhere on the column that no card takes: at the end.
    DropArea {
        objectName: "columnDrop"
        anchors.fill: parent
        keys: [column.boardPage.taskMime]
        onEntered: column.board.targetColumn = column.status
        onExited: column.board.leaveColumn(column.status)
        onDropped: (drop) => {
            const id = drop.source && drop.source.dragTaskId !== undefined ? drop.source.dragTaskId : ""
            if (id === "") return
            column.board.move(id, column.status, "")
            drop.accept()
        }
    }

    // ---- Header
    Item {
        id: head
        x: 12
        y: 10
        width: parent.width - 24
        height: 24
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: column.statusColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: column.label
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: ThemePalette.primary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "columnCount"
                anchors.verticalCenter: parent.verticalCenter
                text: column.count
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: ThemePalette.secondary
            }
        }
        AbstractButton {
            objectName: "columnAdd"
            visible: column.canAdd
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            hoverEnabled: true
            background: Item {}
            contentItem: SymbolIcon {
                symbol: "plus"
                size: 11.5
                color: ThemePalette.secondary
            }
            PlainTip.visible: hovered
            PlainTip.delay: 600
            PlainTip.text: "Add a task to " + column.label
            onClicked: column.board.beginQuickAdd(column.status)
        }
    }

    // ---- Cards
    ListView {
        id: list
        objectName: "cardList"
        anchors.top: head.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        spacing: 8
        bottomMargin: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: column.cards
        // A card an agent moves leaves one column and arrives in another: a card taken from
        // the pool costs its bindings, a new one its whole making.
        reuseItems: true
        // No current card: the view would give its current row the keys, away from a quick
        // add opened in its header.
        currentIndex: -1

        header: Item {
            width: list.width
            height: slot.height + (slot.height > 0 ? 8 : 0)
            // The quick add opens here, at the list's start: a list scrolled down comes back
            // to it, so the title typed is seen.
            onHeightChanged: if (column.composing) Qt.callLater(list.positionViewAtBeginning)
            Loader {
                id: slot
                width: parent.width
                height: item ? item.implicitHeight : 0
                sourceComponent: column.composing ? quickAdd
                               : column.canAdd && !column.board.isFiltering ? addRow : null
            }
        }

        delegate: BoardCardSlot {
            width: list.width
            board: column.board
            boardPage: column.boardPage
            columnStatus: column.status
        }

        footer: Column {
            width: list.width
            topPadding: list.count > 0 ? 8 : 0
            spacing: 8
            BoardDropIndicator {
                objectName: "endMarker"
                width: parent.width
                shown: column.endTargeted
            }
            Item {
                objectName: "dropPlaceholder"
                visible: list.count === 0 && !column.composing && !column.canAdd
                width: parent.width
                height: visible ? 64 : 0
                Canvas {
                    anchors.fill: parent
                    property color stroke: Qt.rgba(column.tint.r, column.tint.g, column.tint.b, 0.08)
                    onStrokeChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 1
                        ctx.setLineDash([4, 4])
                        ctx.beginPath()
                        ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 10, 10)
                        ctx.stroke()
                    }
                }
                Text {
                    anchors.centerIn: parent
                    text: "Drop tasks here"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: ThemePalette.secondary
                    opacity: 0.7
                }
            }
        }
    }

    Component {
        id: addRow
        HoverRow {
            objectName: "addRow"
            implicitHeight: 30
            width: parent ? parent.width : 0
            Row {
                x: 10
                height: 30
                spacing: 5
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "plus"
                    size: 12
                    color: ThemePalette.secondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: ThemePalette.secondary
                }
            }
            TapHandler { onTapped: column.board.beginQuickAdd(column.status) }
            PlainTip.visible: hovering
            PlainTip.delay: 600
            PlainTip.text: "Add a task to " + column.label
        }
    }

    Component {
        id: quickAdd
        QuickAddCard {
            objectName: "quickAddSlot"
            width: parent ? parent.width : 0
            status: column.status
            projectId: AppModel.selectedProjectId
            onClosed: column.board.closeQuickAdd()
        }
    }
}
