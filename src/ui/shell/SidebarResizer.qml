import QtQuick
import Didid

// The invisible 6-point handle on the sidebar's trailing edge: a drag sets the sidebar's
// width between 210 and 360 points, saved when the drag ends.
Item {
    id: handle
    objectName: "sidebarResizer"
    required property PanelLayout layout
    width: 6

    // The width when the drag began; negative while no drag runs.
    property real start: -1

    HoverHandler {
        id: hover
        cursorShape: Qt.SizeHorCursor
    }
    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        dragThreshold: 1
        cursorShape: Qt.SizeHorCursor
        onActiveChanged: {
            if (active) {
                handle.start = handle.layout.sidebar
                handle.layout.dragging = true
            } else {
                handle.start = -1
                handle.layout.dragging = false
                handle.layout.save()
            }
        }
        onTranslationChanged: if (active && handle.start >= 0) handle.layout.dragSidebar(handle.start, translation.x)
    }
}
