import QtQuick
import Didid

// The seeded film grain, tiled (one tile spans 128 points), at the caller's opacity × 4.5;
// nothing at 0.001 or less. Takes no clicks.
Item {
    id: root
    property real grainOpacity: 0
    // Grey level (0…1) of what lies beneath, so the grain lightens and darkens it as an
    // overlay blend would.
    property real base: 0.5
    readonly property real drawn: grainOpacity <= 0.001 ? 0 : grainOpacity * 4.5
    visible: drawn > 0
    enabled: false
    Accessible.ignored: true

    GrainTiles {
        anchors.fill: parent
        base: root.base
        opacity: Math.min(1, root.drawn)
    }
}
