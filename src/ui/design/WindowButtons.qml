import QtQuick
import Didid

// The window's own minimise, maximise (restore while maximised) and close buttons, in the
// desktop's plain symbolic manner: `buttons` names them left to right ("minimize",
// "maximize", "close"). The marks and round fills are in `ink`, the colour of text on what
// lies behind; a hovered button's fill deepens, and close turns red, as desktops do.
Row {
    id: root
    property var buttons: []
    property color ink: ThemePalette.onGlass
    spacing: WindowButtonLayout.spacing
    readonly property bool maximised: root.Window.window ? root.Window.window.visibility === Window.Maximized : false

    component Glyph: Item {
        id: glyph
        required property string kind
        required property bool maximised
        required property color ink
        width: 10
        height: 10
        // Minimise: a bar at the bottom.
        Rectangle {
            visible: glyph.kind === "minimize"
            x: 0; y: 8; width: 10; height: 1.5
            color: glyph.ink
        }
        // Maximise: a square; restore: two overlapping squares.
        Rectangle {
            visible: glyph.kind === "maximize"
            x: glyph.maximised ? 0 : 0.5
            y: glyph.maximised ? 2.5 : 0.5
            width: glyph.maximised ? 7.5 : 9
            height: width
            color: "transparent"
            border.width: 1.2
            border.color: glyph.ink
            radius: 1
        }
        Rectangle {
            visible: glyph.kind === "maximize" && glyph.maximised
            x: 2.5; y: 0; width: 7.5; height: 7.5
            color: "transparent"
            border.width: 1.2
            border.color: glyph.ink
            radius: 1
            z: -1
        }
        // Close: a cross.
        Repeater {
            model: glyph.kind === "close" ? [45, -45] : []
            Rectangle {
                required property var modelData
                anchors.centerIn: parent
                width: 12; height: 1.5
                rotation: modelData
                antialiasing: true
                color: glyph.ink
            }
        }
    }

    Repeater {
        model: root.buttons
        Item {
            id: button
            required property string modelData
            readonly property bool isClose: modelData === "close"
            readonly property bool hovered: hover.hovered
            objectName: "windowButton_" + modelData
            width: WindowButtonLayout.buttonSize
            height: WindowButtonLayout.buttonSize
            Accessible.role: Accessible.Button
            Accessible.name: button.isClose ? "Close" : modelData === "minimize" ? "Minimise"
                             : root.maximised ? "Restore" : "Maximise"

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: button.isClose && (button.hovered || tap.pressed) ? (tap.pressed ? "#b9232b" : "#e0313a")
                       : Qt.rgba(root.ink.r, root.ink.g, root.ink.b, tap.pressed ? 0.24 : button.hovered ? 0.16 : 0.08)
            }
            Glyph {
                anchors.centerIn: parent
                kind: button.modelData
                maximised: root.maximised
                ink: button.isClose && button.hovered ? "white"
                     : Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.85)
            }
            HoverHandler { id: hover }
            TapHandler {
                id: tap
                onTapped: {
                    const w = root.Window.window
                    if (!w) return
                    if (button.isClose) w.close()
                    else if (button.modelData === "minimize") w.showMinimized()
                    else if (root.maximised) w.showNormal()
                    else w.showMaximized()
                }
            }
        }
    }
}
