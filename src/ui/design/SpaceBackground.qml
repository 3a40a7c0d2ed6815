import QtQuick
import Didid

// The themed window background: the glass colour, the tint (a smooth mesh of the tints, one
// flat tint, or nothing) at the palette's tint opacity, and the grain on top. It says what
// its layers show now, so a card can draw what lies beneath it as one picture; where the
// processor draws the window it draws itself as one such picture, and the layers only say.
SpaceLook {
    id: root
    property var spacePalette: ThemePalette.current
    glass: glassFill.color
    meshSource: root.spacePalette.tintCount >= 2 ? mesh.source.toString() : ""
    meshOpacity: mesh.opacity
    grain: grainOverlay.drawn > 0 ? Math.min(1, grainOverlay.drawn) : 0
    grainBase: grainOverlay.base

    // One flat tint is mixed into the glass colour: one opaque fill of the window, where the
    // tint over the glass took a second, see-through one each time the window was drawn.
    Rectangle {
        id: glassFill
        anchors.fill: parent
        visible: !root.pictured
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
        id: mesh
        anchors.fill: parent
        visible: !root.pictured && root.spacePalette.tintCount >= 2
        opacity: root.spacePalette.tintOpacity
        Behavior on opacity { TokenMotion { token: Motion.backgroundFade } }
        source: root.spacePalette.tintCount >= 2 ? root.spacePalette.meshSource : ""
        smooth: true
        mipmap: false
        fillMode: Image.Stretch
    }
    GrainOverlay {
        id: grainOverlay
        anchors.fill: parent
        visible: !root.pictured && drawn > 0
        grainOpacity: root.spacePalette.grainOpacity
        base: root.spacePalette.compositeLevel
    }
}
