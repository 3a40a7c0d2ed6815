import QtQuick
import Qt5Compat.GraphicalEffects
import Didid

// One place of the project carousel (slot -2…2 from the front card), holding the card of the
// project that stands there; its pose comes from the clock.
Item {
    id: root
    property int slot: 0
    property TourClock clock
    // Room around the card for its shadow, so a blurred card keeps it.
    readonly property real margin: 48
    readonly property alias project: pose.project
    readonly property alias cardFocus: pose.focus

    CarouselSlotModel {
        id: pose
        clock: root.clock
        slot: root.slot
    }

    width: 340 + 2 * margin
    height: 214 + 2 * margin
    x: pose.x - width / 2
    y: pose.y + pose.drop - height / 2
    z: pose.z
    scale: pose.scale
    opacity: pose.opacity
    visible: pose.opacity > 0
    // The software scene graph (no GPU) draws no shader effects; the card stays sharp there
    // rather than vanish.
    layer.enabled: visible && pose.blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: FastBlur {
        radius: pose.blur
    }

    FolderCard {
        x: root.margin
        y: root.margin
        project: pose.project
        cardFocus: pose.focus
    }
}
