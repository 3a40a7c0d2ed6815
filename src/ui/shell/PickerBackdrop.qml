import QtQuick
import Didid

// The workspace picker's backdrop: the window colour, a faint glow at the top left, grain.
Item {
    Rectangle {
        anchors.fill: parent
        color: ThemePalette.current.windowBackground
    }
    // The glow: the primary colour at 0.05 round a point a quarter across and a tenth
    // down, gone 700 points out. Its picture is made at a quarter of the backdrop's size and
    // drawn stretched and smoothed: a fade of 13 levels over 700 points looks the same, and a
    // picture of the whole window cost the first frame about 25 ms and each step of a resize
    // about 15, most of it in touching the new picture's memory.
    Image {
        readonly property int shrink: 4
        readonly property string address: DesignMath.glowSource(ThemePalette.primary, 0.05, Qt.point(0.25, 0.10), 700 / shrink)
        function pictureSize(w, h) { return Qt.size(Math.ceil(w / shrink), Math.ceil(h / shrink)) }
        anchors.fill: parent
        sourceSize: pictureSize(width, height)
        source: width > 0 && height > 0 ? address : ""
        // Made on another thread while the window loads, for the window's size, which the
        // backdrop takes when it is first laid out.
        Component.onCompleted: if (Window.window)
            DesignMath.prepareImage(address, pictureSize(Window.window.width, Window.window.height))
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: 0.04
        base: ThemePalette.current.windowBackground.hslLightness
    }
}
