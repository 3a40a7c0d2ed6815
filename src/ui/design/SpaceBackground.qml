import QtQuick
import Didid

// The themed window background: the glass colour, the tint layer (a smooth mesh of the
// tints, one flat tint, or nothing) at the palette's tint opacity, and the grain on top.
Item {
    id: root
    property var spacePalette: ThemePalette.current

    Rectangle {
        anchors.fill: parent
        color: root.spacePalette.baseGlass
        Behavior on color { TokenMotion { token: Motion.backgroundFade } }
    }
    Item {
        id: tint
        anchors.fill: parent
        opacity: root.spacePalette.tintOpacity
        Behavior on opacity { TokenMotion { token: Motion.backgroundFade } }
        Rectangle {
            anchors.fill: parent
            visible: root.spacePalette.tintCount === 1
            color: root.spacePalette.tintCount === 1 ? root.spacePalette.tints[0] : "transparent"
            Behavior on color { TokenMotion { token: Motion.backgroundFade } }
        }
        Image {
            anchors.fill: parent
            visible: root.spacePalette.tintCount >= 2
            source: root.spacePalette.tintCount >= 2 ? root.spacePalette.meshSource : ""
            smooth: true
            mipmap: false
            fillMode: Image.Stretch
        }
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: root.spacePalette.grainOpacity
        base: root.spacePalette.compositeLevel
    }
}
