import QtQuick
import Didid

// The projects scene's carousel: three staged projects on five slots, the front one in the
// middle. Clicking a side card, dragging sideways or the arrow keys ask the tour for another
// project; the tour answers by changing the clock, which moves the cards.
Item {
    id: root
    property TourClock clock
    property TourActions actions
    width: 1000
    height: 600

    ProjectCarouselModel {
        id: carousel
        clock: root.clock
    }

    function pick(index) {
        if (root.actions) root.actions.pickProject(index)
    }

    Item {
        anchors.fill: parent
        visible: carousel.shown
        Repeater {
            model: 5
            CarouselSlot {
                required property int index
                objectName: "carouselSlot" + (index - 2)
                slot: index - 2
                clock: root.clock
            }
        }
        SwipeHint {
            objectName: "swipeHint"
            clock: root.clock
        }
    }

    // Clicks and drags over the whole canvas; what they ask for is decided where they end.
    MouseArea {
        objectName: "carouselPointer"
        anchors.fill: parent
        enabled: carousel.takesInput
        property point pressedAt
        onPressed: mouse => pressedAt = Qt.point(mouse.x, mouse.y)
        onReleased: mouse => {
            const index = carousel.pointerPick(pressedAt, Qt.point(mouse.x, mouse.y))
            if (index !== undefined && index !== null) root.pick(index)
        }
    }
    Shortcut {
        sequence: "Left"
        enabled: carousel.takesInput
        onActivated: root.pick(carousel.keyPick(-1))
    }
    Shortcut {
        sequence: "Right"
        enabled: carousel.takesInput
        onActivated: root.pick(carousel.keyPick(1))
    }
}
