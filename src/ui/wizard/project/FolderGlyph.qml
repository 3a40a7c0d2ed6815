import QtQuick
import Didid

// A drawn folder: a back panel with its tab and a front panel that opens (drops to 0.82
// of its height) while `lifted`. Its size in layout is s wide and 0.82·s high.
Item {
    id: glyph
    property bool lifted: false
    property real size: 72
    width: size
    height: 0.82 * size
    readonly property color ink: ThemePalette.primary

    Item {
        id: stack
        width: glyph.size
        height: 0.72 * glyph.size
        anchors.centerIn: parent
        Rectangle {
            // The tab, rising 0.1·s above the back panel.
            x: 0
            y: -0.1 * glyph.size
            width: 0.38 * glyph.size
            height: 0.12 * glyph.size + 0.08 * glyph.size
            radius: 0.08 * glyph.size
            color: Qt.rgba(glyph.ink.r, glyph.ink.g, glyph.ink.b, 0.16)
        }
        Rectangle {
            anchors.fill: parent
            radius: 0.12 * glyph.size
            color: Qt.rgba(glyph.ink.r, glyph.ink.g, glyph.ink.b, 0.16)
        }
        Rectangle {
            id: front
            anchors.bottom: parent.bottom
            width: parent.width
            height: 0.58 * glyph.size
            radius: 0.12 * glyph.size
            border.width: 1
            border.color: Qt.rgba(glyph.ink.r, glyph.ink.g, glyph.ink.b, 0.12)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(glyph.ink.r, glyph.ink.g, glyph.ink.b, 0.22) }
                GradientStop { position: 1; color: Qt.rgba(glyph.ink.r, glyph.ink.g, glyph.ink.b, 0.12) }
            }
            transform: Scale {
                origin.y: front.height
                yScale: glyph.lifted ? 0.82 : 1
            }
        }
    }
}
