import QtQuick
import Didid

// What sits over a frameless window's content: the edges that resize it and its buttons at
// the top corners the desktop's layout names (`WindowButtonLayout`), none in full screen,
// where the system's own chrome rules. Place it above everything that should not hide them.
Item {
    id: root
    // The buttons' colour: text on what lies behind them.
    property color ink: ThemePalette.onGlass
    anchors.fill: parent
    readonly property bool fullScreen: root.Window.window ? root.Window.window.visibility === Window.FullScreen : false

    WindowResizeEdges { visible: !root.fullScreen }
    WindowButtons {
        objectName: "windowButtonsLeft"
        visible: !root.fullScreen && buttons.length > 0
        buttons: WindowButtonLayout.left
        ink: root.ink
        x: WindowButtonLayout.inset
        y: WindowButtonLayout.top
    }
    WindowButtons {
        objectName: "windowButtonsRight"
        visible: !root.fullScreen && buttons.length > 0
        buttons: WindowButtonLayout.right
        ink: root.ink
        x: root.width - WindowButtonLayout.inset - width
        y: WindowButtonLayout.top
    }
}
