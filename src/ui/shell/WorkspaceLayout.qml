import QtQuick
import Didid

// The workspace: the sidebar column with its handle, the content card, the inspector
// column while something is inspected, and the collapsed chrome while the sidebar is hidden.
Item {
    id: ws
    required property PanelLayout layout

    readonly property bool sidebarShown: AppModel.sidebarVisible
    readonly property bool inspecting: Shell.hasInspector
    // Columns follow the pointer while an edge is dragged, and slide otherwise.
    readonly property bool animate: Motion.enabled && !layout.dragging
    // The cards start below a top strip when something sits above them: the collapsed
    // chrome at the left, or the window's buttons at the right (none in full screen).
    readonly property bool fullScreen: ws.Window.window ? ws.Window.window.visibility === Window.FullScreen : false
    readonly property real cardTop: ws.sidebarShown && (WindowButtonLayout.right.length === 0 || ws.fullScreen) ? 8 : 40

    Item {
        id: sidebarColumn
        objectName: "sidebarColumn"
        width: ws.layout.sidebar
        height: ws.height
        x: ws.sidebarShown ? 0 : -width
        opacity: ws.sidebarShown ? 1 : 0
        visible: opacity > 0
        Behavior on x { enabled: ws.animate; SpringMotion {} }
        Behavior on opacity { enabled: ws.animate; SpringMotion {} }

        SidebarContainer {
            anchors.fill: parent
        }
    }

    SidebarResizer {
        x: sidebarColumn.x + sidebarColumn.width
        height: ws.height
        layout: ws.layout
        visible: ws.sidebarShown
    }

    InspectorColumn {
        id: inspector
        objectName: "inspectorColumn"
        layout: ws.layout
        cardTop: ws.cardTop
        height: ws.height
        x: ws.inspecting ? ws.width - width : ws.width
        opacity: ws.inspecting ? 1 : 0
        visible: opacity > 0
        Behavior on x { enabled: ws.animate; SpringMotion {} }
        Behavior on opacity { enabled: ws.animate; SpringMotion {} }
    }

    ContentCard {
        id: card
        objectName: "contentCard"
        readonly property real leftEdge: ws.sidebarShown ? sidebarColumn.x + sidebarColumn.width + 6 : 8
        readonly property real rightEdge: ws.inspecting ? inspector.x : ws.width - 8
        x: leftEdge
        y: ws.cardTop
        width: Math.max(0, rightEdge - leftEdge)
        height: ws.height - y - 8
        Behavior on y { enabled: ws.animate; SpringMotion {} }

        ContentArea {
            anchors.fill: parent
        }
    }

    Loader {
        active: !ws.sidebarShown
        sourceComponent: CollapsedChrome {}
    }
}
