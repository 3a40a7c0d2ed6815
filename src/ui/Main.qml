import QtQuick
import Didid

// The main window: the backdrop, then the workspace picker or the workspace, then the
// command palette, the toasts and the first-run tour; and the window-wide shortcuts.
Window {
    id: window
    objectName: "mainWindow"
    title: "Didid"
    // Read once: centred in the screen's free area, with room for the window manager.
    x: Shell.firstFrame.x
    y: Shell.firstFrame.y
    width: Shell.firstFrame.width
    height: Shell.firstFrame.height
    minimumWidth: Shell.minimumWidth
    minimumHeight: Shell.minimumHeight
    visible: true
    color: Shell.tourMode ? "#131416" : ThemePalette.current.windowBackground

    // Set by the application once the first frame is out: what that frame does not show
    // is built after it.
    property bool firstFrameShown: false
    // The workspace's QML, compiled in the background after the first frame and kept, so
    // that opening a workspace does not wait for it.
    property Component workspaceAhead: null
    // Set just after it: what is built in the background after the first frame starts once
    // the layer that frame makes at once (the picker) is made, so that the layer's QML does
    // not wait behind theirs on the loader thread.
    property bool afterFirstFrame: false
    onFirstFrameShownChanged: if (firstFrameShown) Qt.callLater(() => { window.afterFirstFrame = true })
    onAfterFirstFrameChanged: if (afterFirstFrame && !workspaceAhead) {
        workspaceAhead = Qt.createComponent("shell/WorkspaceLayout.qml", Component.Asynchronous)
        if (workspaceAhead.status !== Component.Loading) makeChatAhead()
    }
    // The chat page's QML likewise, after the workspace's: opening a chat then makes items,
    // not components (the page and its header, the composer and the transcript's rows).
    property var chatAhead: []
    function makeChatAhead() {
        if (chatAhead.length > 0) return
        chatAhead = ["employee/EmployeeView.qml", "chat/TranscriptView.qml"].map(
            path => Qt.createComponent(path, Component.Asynchronous))
    }
    Connections {
        target: window.workspaceAhead
        function onStatusChanged() { if (window.workspaceAhead.status !== Component.Loading) window.makeChatAhead() }
    }

    // The column widths of this window.
    PanelLayout {
        id: panels
        window: root.width
        sidebarVisible: AppModel.sidebarVisible
    }

    Item {
        id: root
        objectName: "root"
        anchors.fill: parent

        // 1. Backdrop: the themed space, or the picker's own. Each is made the first time it
        // shows and kept, so the first frame makes only the one it shows.
        Loader {
            id: spaceBackdrop
            anchors.fill: parent
            readonly property bool shown: !Shell.tourMode && Shell.layer !== "picker"
            visible: shown
            active: false
            Binding on active {
                when: spaceBackdrop.shown
                value: true
                restoreMode: Binding.RestoreNone
            }
            sourceComponent: SpaceBackground {}
        }
        Loader {
            id: pickerBackdrop
            anchors.fill: parent
            readonly property bool shown: Shell.layer === "picker"
            visible: shown
            active: false
            Binding on active {
                when: pickerBackdrop.shown
                value: true
                restoreMode: Binding.RestoreNone
            }
            sourceComponent: PickerBackdrop {
                detailsShown: pickerLayer.mayLoad
                fades: Motion.enabled
            }
        }

        // The frameless window is moved by its background; its edges and buttons come above
        // the pages (the frame below).
        WindowConfigurator {
            frameShown: false
        }

        // 2. The workspace picker or the workspace; nothing behind the tour.
        // With motion a layer fades in from nothing, so the first frame does not show it:
        // it is started without holding that frame up, and what is left of it is made at
        // once when the frame is out (the loader is synchronous from then on).
        Loader {
            id: pickerLayer
            anchors.fill: parent
            // The picker, with motion, is made at once when that frame is out, and its QML
            // (by address) compiled only then, not while the window makes that frame; from
            // then on (or from the start without motion) whenever it shows.
            property bool mayLoad: false
            Binding on mayLoad {
                when: window.firstFrameShown || !Motion.enabled
                value: true
                restoreMode: Binding.RestoreNone
            }
            active: Shell.layer === "picker" && mayLoad
            source: Qt.resolvedUrl("shell/WorkspacePicker.qml")
            onLoaded: if (Motion.enabled) pickerIn.restart()
            ParallelAnimation {
                id: pickerIn
                NumberAnimation { target: pickerLayer.item; property: "scale"; from: 1.03; to: 1; duration: 450; easing.type: Easing.OutCubic }
                NumberAnimation { target: pickerLayer.item; property: "opacity"; from: 0; to: 1; duration: 350 }
            }
        }
        Loader {
            id: workspaceLayer
            anchors.fill: parent
            active: Shell.layer === "workspace"
            asynchronous: Motion.enabled && !window.firstFrameShown
            // By address, not by type: the workspace's QML is not compiled with the window.
            Component.onCompleted: setSource(Qt.resolvedUrl("shell/WorkspaceLayout.qml"), { layout: panels })
            onLoaded: if (Motion.enabled) workspaceIn.restart()
            ParallelAnimation {
                id: workspaceIn
                NumberAnimation { target: workspaceLayer.item; property: "scale"; from: 0.97; to: 1; duration: 450; easing.type: Easing.OutCubic }
                NumberAnimation { target: workspaceLayer.item; property: "opacity"; from: 0; to: 1; duration: 350 }
            }
        }

        // 3. The command palette (z 10); it shows itself while AppModel.showCommandBar.
        Item {
            id: commandBarHost
            objectName: "commandBarHost"
            anchors.fill: parent
            z: 10
            // Hidden at start: built in the background after the first frame, or at once if
            // asked for sooner; once built it stays. By address: its QML is compiled with it.
            Loader {
                id: commandBarLoader
                anchors.fill: parent
                active: false
                asynchronous: !AppModel.showCommandBar
                Binding on active {
                    when: window.afterFirstFrame || AppModel.showCommandBar
                    value: true
                    restoreMode: Binding.RestoreNone
                }
                source: Qt.resolvedUrl("palette/CommandBar.qml")
                Connections {
                    target: commandBarLoader.item
                    ignoreUnknownSignals: true
                    function onEscaped() { Shell.escape() }
                }
            }
        }

        // The desktop service's file chooser.
        DesktopChooser {}

        // 4. Toasts: top-right, above the pages, below the window's buttons there; clicks
        // elsewhere reach the layers below. None shows in the first frame: the stack is
        // built after it, or at once for a toast that comes sooner; once built it stays. By
        // address: its QML is compiled with it.
        Loader {
            anchors.top: parent.top
            anchors.topMargin: WindowButtonLayout.rightExtent > 0 ? WindowButtonLayout.top + WindowButtonLayout.buttonSize + 6 : 18
            anchors.right: parent.right
            anchors.rightMargin: 22
            z: 20
            active: false
            asynchronous: AppModel.toasts.count === 0
            Binding on active {
                when: window.afterFirstFrame || AppModel.toasts.count > 0
                value: true
                restoreMode: Binding.RestoreNone
            }
            source: Qt.resolvedUrl("shell/ToastStack.qml")
        }

        // The window's resize edges and buttons, over the pages, the palette and the toasts.
        WindowFrame {
            z: 25
            // The picker's backdrop is the plain window colour, not the workspace's glass.
            ink: Shell.layer === "picker" ? ThemePalette.primary : ThemePalette.onGlass
        }

        // 5. The first-run tour covers everything. By address, not by type: the tour's QML
        // and the effects module it imports are compiled only when it shows.
        Loader {
            objectName: "tourLayer"
            anchors.fill: parent
            z: 30
            active: Shell.tourShown
            source: Qt.resolvedUrl("tour/OnboardingFlow.qml")
        }

        // The application's commands that have keys (all workspaces, new project …).
        Repeater {
            model: AppCommands.items
            Item {
                required property var modelData
                required property int index
                Shortcut {
                    enabled: modelData.shortcut !== ""
                    sequence: modelData.shortcut
                    onActivated: AppCommands.trigger(index)
                }
            }
        }

        // Ctrl+1…9 select a project; on the picker the same keys open a workspace instead.
        Repeater {
            model: 9
            Item {
                required property int index
                Shortcut {
                    sequence: "Ctrl+" + (index + 1)
                    enabled: Shell.layer !== "picker"
                    onActivated: Shell.selectProjectAt(index + 1)
                }
            }
        }
    }

    // Window-wide shortcuts, live in every state of the window.
    Shortcut { sequence: "Ctrl+K"; onActivated: Shell.toggleCommandBar() }
    Shortcut { sequence: "Ctrl+T"; onActivated: Shell.openCommandBar() }
    Shortcut { sequence: "Ctrl+S"; onActivated: Shell.toggleSidebar() }
    // A setup flow takes Ctrl+[ for its own "Back" while it shows.
    Shortcut { sequence: "Ctrl+["; enabled: Shell.content === "routed"; onActivated: AppModel.goBack() }
    Shortcut { sequence: "Ctrl+]"; onActivated: AppModel.goForward() }
    Shortcut { sequence: "Ctrl+Shift+I"; onActivated: AppModel.navigate("inbox") }
    Shortcut { sequence: "Ctrl+Shift+B"; onActivated: AppModel.navigate("board") }
    Shortcut { sequence: "Ctrl+Shift+O"; onActivated: AppModel.navigate("org") }
    Shortcut { sequence: "Ctrl+Shift+F"; onActivated: AppModel.navigate("floor") }
    Shortcut { sequence: "Ctrl+Shift+H"; onActivated: Shell.beginHire() }
    Shortcut { sequence: "Ctrl+,"; onActivated: AppModel.navigate("settings") }
    // Escape is the focused editor's, menu's, popup's or terminal's first; the window's
    // only when none of them took it.
    KeyPolicy {
        target: window
        onUnclaimedEscape: Shell.escape()
    }
}
