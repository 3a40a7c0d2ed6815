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

    // Shadow: black at 0.35 (dark) or 0.12 (light), about 10 points soft, 2 points down.
    Repeater {
        model: 5
        Rectangle {
            required property int index
            x: -index * 2
            y: 2 - index * 2
            width: root.width + index * 4
            height: root.height + index * 4
            radius: root.radius + index * 2
            color: "black"
            opacity: (root.spacePalette.isDark ? 0.35 : 0.12) / 5 * (1 - index / 6)
        }
    }
    Rectangle {
        id: fill
        anchors.fill: parent
        radius: root.radius
        color: root.seeThrough ? Qt.rgba(1, 1, 1, root.spacePalette.isDark ? 0.03 : 0.12)
                               : root.spacePalette.cardFill
        Behavior on color { TokenMotion { token: Motion.cardFillFade } }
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
