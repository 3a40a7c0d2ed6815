import QtQuick
import QtQuick.Controls
import Didid

// One card of a column, with what the board adds around it: a click opens the task, a
// drag carries its id under the board's private type (an internal drag: text dropped
// from elsewhere is refused), and a drop on it inserts the dragged card above it.
// The model writes straight into the card's own properties: a card the list takes for
// another task copies nothing through bindings.
TaskCard {
    id: slot
    // A card in its list's pool (hidden, kept for the next card the list shows) is no card.
    objectName: pooled ? "" : "card_" + taskKey
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false
    property var board
    property var boardPage
    property string columnStatus
    required taskId
    required taskKey
    required title
    required priority
    required labels
    required assigneeName
    required status
    required needsYou
    required blockedReason
    required coding
    required hasPr
    required progressDone
    required progressTotal
    required dueText
    required overdue
    required dueTip
    required assigneeAvatar
    required accessibleName
    // Reads the id only while a drag aims at a card.
    dropBefore: board.targetCard !== "" && board.targetCard === taskId
    height: implicitHeight

    // Takes cards dropped above this one.
    DropArea {
        objectName: "cardDrop"
        anchors.fill: parent
        keys: [slot.boardPage.taskMime]
        onEntered: slot.board.targetCard = slot.taskId
        onExited: slot.board.leaveCard(slot.taskId)
        onDropped: (drop) => {
            const id = drop.source && drop.source.dragTaskId !== undefined ? drop.source.dragTaskId : ""
            if (id === "") return
            slot.board.move(id, slot.columnStatus, slot.taskId)
            drop.accept()
        }
    }

    // What follows the pointer while the card is dragged: the card itself, 248 wide, without
    // the hand and the drop marker; made only for the drag.
    Item {
        id: preview
        objectName: "dragPreview"
        // The card's id, taken as it is pressed.
        property string dragTaskId
        width: 248
        height: previewCard.item ? previewCard.item.height : slot.body.height
        visible: press.drag.active
        opacity: 0.9
        Drag.active: press.drag.active
        Drag.dragType: Drag.Internal
        Drag.keys: [slot.boardPage.taskMime]
        Drag.mimeData: ({ "application/x-didid-task": preview.dragTaskId })
        // Where the card was taken, fixed for the drag.
        Drag.hotSpot.x: press.pressX
        Drag.hotSpot.y: press.pressY
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: ThemePalette.current.windowBackground
        }
        Loader {
            id: previewCard
            active: press.drag.active
            width: parent.width
            sourceComponent: TaskCard {
                width: 248
                height: implicitHeight
                taskId: slot.taskId
                taskKey: slot.taskKey
                title: slot.title
                priority: slot.priority
                labels: slot.labels
                assigneeName: slot.assigneeName
                status: slot.status
                needsYou: false
                dropBefore: false
                coding: slot.coding
                hasPr: slot.hasPr
                progressDone: slot.progressDone
                progressTotal: slot.progressTotal
                dueText: slot.dueText
                overdue: slot.overdue
                blockedReason: slot.blockedReason
                dueTip: slot.dueTip
                assigneeAvatar: slot.assigneeAvatar
            }
        }
        states: State {
            when: press.drag.active
            ParentChange { target: preview; parent: slot.boardPage }
        }
    }

    MouseArea {
        id: press
        x: slot.body.x
        y: slot.body.y
        width: slot.body.width
        height: slot.body.height
        cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.PointingHandCursor
        drag.target: preview
        drag.threshold: 6
        property bool dragged: false
        property real pressX: 0
        property real pressY: 0
        onPressed: (mouse) => {
            preview.dragTaskId = slot.taskId
            dragged = false
            pressX = mouse.x
            pressY = mouse.y
        }
        onPositionChanged: if (drag.active) dragged = true
        onReleased: {
            if (dragged) preview.Drag.drop()
            preview.x = 0
            preview.y = 0
        }
        onClicked: if (!dragged) slot.board.openTask(slot.taskId)
    }
}
