import QtQuick
import Didid

// A list laid out at its whole length inside a page that scrolls (the nearest Flickable
// above it), which makes only the rows within the window's height of the part in view: a
// Repeater in a Column makes every row of a long list before the page shows. The list
// does not scroll by itself; its rows stand where a Column would put them.
Item {
    id: root
    property alias model: list.model
    property alias delegate: list.delegate
    property alias spacing: list.spacing
    readonly property alias count: list.count
    implicitHeight: list.contentHeight
    height: implicitHeight

    // The page's scroller; its moves change the part of the list in view.
    property Flickable scroller: null
    Component.onCompleted: {
        for (let p = root.parent; p; p = p.parent) {
            if (p instanceof Flickable) {
                root.scroller = p
                break
            }
        }
        place()
    }

    // The list's view follows the part in view, set on the next turn of the event loop (before
    // the frame): setting it within a change of what it follows (the rows estimated anew, the
    // list's length and with it the part in view) would feed that change back into itself.
    onShownTopChanged: Qt.callLater(root.place)
    function place() {
        list.contentY = list.originY + root.shownTop
    }

    // Where the list's top stands in the window. Mapping a point follows nothing, so this
    // names what moves the list: the page scrolling or changing length (rows above it came
    // or went).
    readonly property real windowTop: {
        if (root.scroller) {
            root.scroller.contentY
            root.scroller.contentHeight
        }
        return root.mapToItem(null, 0, 0).y
    }
    // The part of the list within the window, in the list's own points.
    readonly property real shownTop: Math.max(0, Math.min(root.height, -root.windowTop))
    readonly property real shownBottom: Math.max(root.shownTop, Math.min(root.height, root.Window.height - root.windowTop))

    ListView {
        id: list
        objectName: "viewportListView"
        y: root.shownTop
        width: root.width
        // One point at least, so that a list scrolled out of view keeps its length known.
        height: Math.max(1, root.shownBottom - root.shownTop)
        // Set, not bound (place()): setting it may estimate the rows anew and move originY.
        onOriginYChanged: Qt.callLater(root.place)
        interactive: false
        keyNavigationEnabled: false
        currentIndex: -1
        highlightFollowsCurrentItem: false
        // Rows just outside the window are made ahead of a scroll.
        cacheBuffer: 200
    }
}
