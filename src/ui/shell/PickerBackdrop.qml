import QtQuick
import Didid

// The workspace picker's backdrop: the window colour, a faint glow at the top left, grain.
Item {
    id: backdrop
    // The glow and the grain are made once this is set, and fade in when `fades`: with
    // motion the picker itself fades in after the first frame, and they come with it, so
    // that frame is the window colour alone (they cost it milliseconds on a busy core).
    property bool detailsShown: true
    property bool fades: false

    Rectangle {
        anchors.fill: parent
        color: ThemePalette.current.windowBackground
    }
    Loader {
        id: details
        anchors.fill: parent
        active: false
        Binding on active {
            when: backdrop.detailsShown
            value: true
            restoreMode: Binding.RestoreNone
        }
        onLoaded: if (backdrop.fades) fadeIn.restart()
        NumberAnimation { id: fadeIn; target: details.item; property: "opacity"; from: 0; to: 1; duration: 350 }
        sourceComponent: Item {
            // The glow: the primary colour at 0.05 round a point a quarter across and a
            // tenth down, gone 700 points out. Its picture is made at a quarter of the
            // backdrop's size and drawn stretched and smoothed: a fade of 13 levels over 700
            // points looks the same, and a picture of the whole window cost a frame about
            // 25 ms and each step of a resize about 15, most of it in touching the new
            // picture's memory.
            Image {
                readonly property int shrink: 4
                readonly property string address: DesignMath.glowSource(ThemePalette.primary, 0.05, Qt.point(0.25, 0.10), 700 / shrink)
                anchors.fill: parent
                sourceSize: Qt.size(Math.ceil(width / shrink), Math.ceil(height / shrink))
                source: width > 0 && height > 0 ? address : ""
            }
            GrainOverlay {
                anchors.fill: parent
                grainOpacity: 0.04
                base: ThemePalette.current.windowBackground.hslLightness
            }
        }
    }
}
