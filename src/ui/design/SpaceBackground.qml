import QtQuick
import Didid

// The themed window background: the glass colour, the tint (a smooth mesh of the tints, one
// flat tint, or nothing) at the palette's tint opacity, and the grain on top.
Item {
    id: root
    property var spacePalette: ThemePalette.current

    // One flat tint is mixed into the glass colour: one opaque fill of the window, where the
    // tint over the glass took a second, see-through one each time the window was drawn.
    Rectangle {
        anchors.fill: parent
        color: {
            const p = root.spacePalette
            if (p.tintCount !== 1) return p.baseGlass
            const t = p.tints[0]
            return Qt.tint(p.baseGlass, Qt.rgba(t.r, t.g, t.b, t.a * p.tintOpacity))
        }
        Behavior on color { TokenMotion { token: Motion.backgroundFade } }
    }
    // Several tints: their smooth mesh at the tint opacity.
    Image {
        anchors.fill: parent
        visible: root.spacePalette.tintCount >= 2
        opacity: root.spacePalette.tintOpacity
        Behavior on opacity { TokenMotion { token: Motion.backgroundFade } }
        source: root.spacePalette.tintCount >= 2 ? root.spacePalette.meshSource : ""
        smooth: true
        mipmap: false
        fillMode: Image.Stretch
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: root.spacePalette.grainOpacity
        base: root.spacePalette.compositeLevel
    }
}
