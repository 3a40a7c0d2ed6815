import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The task board, and the routines behind its second tab: the header with the two tabs,
// the filter bar and the search; one column per status with its cards; drag and drop of
// cards between and within columns. The state lives in BoardModel; the card, the
// quick-add card and the routines list are hosted by file.
Item {
    id: page
    objectName: "page"
    readonly property string pageType: "BoardView"
    readonly property string heading: "Board"
    // The Routines tab; the shell says which tab the route opens.
    property bool routines: false
    readonly property string taskMime: "application/x-didid-task"
    readonly property alias model: boardModel

    BoardModel { id: boardModel }

    // The page's new-task command, absent on the Routines tab.
    Shortcut {
        sequence: "Ctrl+N"
        enabled: !page.routines
        onActivated: boardModel.beginQuickAdd("todo")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            id: header
            Layout.fillWidth: true
            title: "Board"
            subtitle: page.routines ? boardModel.routinesSubtitle : boardModel.subtitle
            divider: false
            actions: Component {
                Item {
                    property int density: 0
                    implicitWidth: page.routines ? newRoutine.implicitWidth : newTask.implicitWidth
                    implicitHeight: 28
                    // The routines' templates open the editor of the list below.
                    NewRoutineMenu {
                        id: newRoutine
                        visible: page.routines
                        density: parent.density
                        routines: page.routines && content.item && content.item.objectName === "routinesHost"
                              ? content.item.model : null
                    }
                    HeaderButton {
                        id: newTask
                        objectName: "newTaskButton"
                        visible: !page.routines
                        prominent: true
                        square: parent.density !== 0
                        iconOnly: parent.density !== 0
                        symbol: "plus"
                        text: "New task"
                        PlainTip.visible: hovered
                        PlainTip.delay: 600
                        PlainTip.text: "Create a task (Ctrl+N)"
                        onClicked: boardModel.beginQuickAdd("todo")
                    }
                }
            }

            Item {
                id: toolbar
                // Too narrow for even the compact filters beside the tabs: they go under them.
                readonly property bool twoLines: !page.routines && filterBar.compactWidth > width - tabs.implicitWidth - 16
                height: 40
                width: header.width - 56
                x: 28
                PageTabs {
                    id: tabs
                    spacing: 12
                    PageTab {
                        objectName: "tasksTab"
                        text: "Tasks"
                        count: boardModel.openCount
                        selected: !page.routines
                        onClicked: if (page.routines) AppModel.navigate("board")
                    }
                    PageTab {
                        objectName: "routinesTab"
                        text: "Routines"
                        count: boardModel.routineCount
                        selected: page.routines
                        onClicked: if (!page.routines) AppModel.navigate("routines")
                    }
                }
                BoardFilterBar {
                    id: filterBar
                    objectName: "filterBar"
                    parent: toolbar.twoLines ? filtersUnderTabs : toolbar
                    visible: !page.routines
                    board: boardModel
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    // The full form when it fits beside the tabs, else the compact one.
                    compact: fullWidth > toolbar.width - (toolbar.twoLines ? 0 : tabs.implicitWidth + 16)
                }
            }
        }

        Item {
            id: filtersUnderTabs
            visible: toolbar.twoLines
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.preferredHeight: visible ? 36 : 0
        }

        Loader {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: page.routines ? routinesTab
                           : boardModel.hasTasks || boardModel.composingIn !== "" ? boardArea : emptyBoard
        }
    }

    Component {
        id: emptyBoard
        EmptyState {
            objectName: "boardEmpty"
            symbol: "rectangle.split.3x1"
            title: "No tasks yet"
            message: "Tasks appear here when the CEO or managers create them. Ask your Chief of Staff for something, or add one yourself with Ctrl+N."
        }
    }

    Component {
        id: routinesTab
        RoutinesView { objectName: "routinesHost" }
    }

    // ---- The board area: one column per status, side by side
    Component {
        id: boardArea
        ListView {
            id: columnsView
            objectName: "boardColumns"
            orientation: ListView.Horizontal
            spacing: 12
            leftMargin: 24
            rightMargin: 24
            topMargin: 10
            bottomMargin: 20
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A card is dragged, not the row of columns.
            interactive: false
            // No current column: the view would give its current column the keys, away from
            // a quick add opened in another.
            currentIndex: -1
            model: boardModel.columns
            ScrollBar.horizontal: ScrollBar {}
            WheelHandler {
                orientation: Qt.Horizontal
                onWheel: (event) => columnsView.flick(event.angleDelta.x * 8, 0)
            }
            // The column a task is being added to comes into view; one already in view stays put.
            Connections {
                target: boardModel
                function onComposingInChanged() {
                    for (let i = 0; i < columnsView.count; ++i)
                        if (boardModel.columns.get(i).status === boardModel.composingIn)
                            columnsView.positionViewAtIndex(i, ListView.Contain)
                }
            }
            delegate: BoardColumn {
                objectName: "column_" + status
                height: columnsView.height - columnsView.topMargin - columnsView.bottomMargin
                board: boardModel
                boardPage: page
            }
        }
    }
}
