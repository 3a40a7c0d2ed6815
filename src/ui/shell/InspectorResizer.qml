import QtQuick
import Didid

// The inspector's 8-point handle on its leading edge: a drag leftwards widens the column
// within its range; the width is saved once, when the drag ends. A grip shows while the
// pointer is over the handle or a drag runs.
Item {
    id: handle
    objectName: "inspectorResizer"
    required property PanelLayout layout
    width: 8

    // The width when the drag began; negative while no drag runs.
    property real start: -1
    readonly property bool showing: hover.hovered || start >= 0

    Rectangle {
        anchors.centerIn: parent
        width: 3
        height: 36
        radius: 1.5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       handle.showing ? 0.25 : 0)
        Behavior on color { QuickMotion {} }
    }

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
                handle.start = handle.layout.inspectorWidth
                handle.layout.dragging = true
            } else {
                handle.start = -1
                handle.layout.dragging = false
                handle.layout.save()
            }
        }
        onTranslationChanged: if (active && handle.start >= 0) handle.layout.dragInspector(handle.start, translation.x)
    }
}
