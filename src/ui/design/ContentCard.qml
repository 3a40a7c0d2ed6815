import QtQuick
import Didid

// The rounded card that holds a page: the palette's card fill (or a faint see-through
// fill), a 1-point inner border, a soft shadow; the content clipped to the card.
Item {
    id: root
    property bool seeThrough: false
    property var spacePalette: ThemePalette.current
    default property alias content: holder.data
    readonly property real radius: Tokens.cardRadius

    // Shadow: black at 0.35 (dark) or 0.12 (light), about 10 points soft, 2 points down, in
    // five layers. Each layer is drawn as a ring from its outer edge to `inset` under the
    // card, and the darkening the five add beneath the rest of the card is one fill: the same
    // picture, without five fills of the whole page each time part of it is drawn again.
    function shadowAlpha(i) { return (root.spacePalette.isDark ? 0.35 : 0.12) / 5 * (1 - i / 6) }
    // Where the rings end inside the card, clear of its rounded corners: `inset` in from the
    // sides, two points more from the top and two less from the bottom (the shadow's drop).
    readonly property real inset: root.radius + 2
    Repeater {
        model: 5
        Rectangle {
            required property int index
            x: -index * 2
            y: 2 - index * 2
            width: root.width + index * 4
            height: root.height + index * 4
            radius: root.radius + index * 2
            color: "transparent"
            border.width: index * 2 + root.inset
            border.color: Qt.rgba(0, 0, 0, root.shadowAlpha(index))
        }
    }
    // Where the backdrop draws its picture, the shade and the fill beneath it are drawn only
    // as rims reaching four points under it: what shows around it, and the part of a pixel
    // at its edges it leaves.
    Rectangle {
        id: shade
        readonly property color tone: {
            let clear = 1
            for (let i = 0; i < 5; ++i) clear *= 1 - root.shadowAlpha(i)
            return Qt.rgba(0, 0, 0, 1 - clear)
        }
        x: root.inset
        y: root.inset + 2
        width: Math.max(0, root.width - 2 * root.inset)
        height: Math.max(0, root.height - 2 * root.inset)
        color: backdrop.drawn ? "transparent" : tone
        border.width: backdrop.drawn ? 4 : 0
        border.color: tone
    }
    Rectangle {
        id: fill
        property color tone: root.seeThrough ? Qt.rgba(1, 1, 1, root.spacePalette.isDark ? 0.03 : 0.12)
                                             : root.spacePalette.cardFill
        Behavior on tone { TokenMotion { token: Motion.cardFillFade } }
        anchors.fill: parent
        radius: root.radius
        color: backdrop.drawn ? "transparent" : tone
        border.width: backdrop.drawn ? root.inset + 4 : 0
        border.color: tone
    }
    // Inside the rounded edge, what lies beneath the content (the space, the darkening and
    // the fill) as one opaque picture, where the processor draws the window: it draws that
    // picture alone beneath the content, where it blended those layers again.
    CardBackdrop {
        id: backdrop
        objectName: "cardBackdrop"
        x: root.inset
        y: root.inset + 2
        width: Math.max(0, root.width - 2 * root.inset)
        height: Math.max(0, root.height - 2 * root.inset - 2)
        shade: shade.tone
        fill: fill.tone
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: 1
        clip: true
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: root.spacePalette.cardStroke
    }
}
