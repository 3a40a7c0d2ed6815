import QtQuick
import Didid

// The workspace picker's backdrop: the window colour, a faint glow at the top left, grain.
Item {
    Rectangle {
        anchors.fill: parent
        color: ThemePalette.current.windowBackground
    }
    // The glow: the primary colour at 0.05 round a point a quarter across and a tenth
    // down, gone 700 points out; a picture made at the backdrop's size.
    Image {
        readonly property string glow: DesignMath.glowSource(ThemePalette.primary, 0.05, Qt.point(0.25, 0.10), 700)
        anchors.fill: parent
        sourceSize: Qt.size(width, height)
        source: width > 0 && height > 0 ? glow : ""
        // Made on another thread while the window loads, at the window's size, which the
        // backdrop takes when it is first laid out.
        Component.onCompleted: if (Window.window)
            DesignMath.prepareImage(glow, Qt.size(Window.window.width, Window.window.height))
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: 0.04
        base: ThemePalette.current.windowBackground.hslLightness
    }
}
