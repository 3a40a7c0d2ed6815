import QtQuick
import Didid

// The seeded film grain, tiled (one 256-pixel tile spans 128 points), at the caller's
// opacity × 4.5; nothing at 0.001 or less. Takes no clicks.
Item {
    id: root
    property real grainOpacity: 0
    // Grey level (0…1) of what lies beneath, so the grain lightens and darkens it as an
    // overlay blend would.
    property real base: 0.5
    readonly property real drawn: grainOpacity <= 0.001 ? 0 : grainOpacity * 4.5
    visible: drawn > 0
    clip: true
    enabled: false
    Accessible.ignored: true

    Image {
        width: root.width * 2
        height: root.height * 2
        scale: 0.5
        transformOrigin: Item.TopLeft
        fillMode: Image.Tile
        smooth: false
        cache: true
        opacity: Math.min(1, root.drawn)
        source: root.visible ? DesignMath.grainSource(root.base) : ""
    }
}
