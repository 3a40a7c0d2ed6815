import QtQuick
import Didid

// A staged person's round portrait: a hue gradient disc, covered by the generated picture
// once the avatar store has it, with a faint white rim. Always exactly size by size.
Item {
    id: root
    property string name
    property real hue: 0
    property real size: 40
    width: size
    height: size

    GlyphSlot {
        id: slot
        style: "glyphs"
        seed: root.name
    }
    // The gradient runs corner to corner of the square, so the disc, inscribed, shows
    // only its middle: from 14.6 % to 85.4 % of the way.
    readonly property color from: Qt.hsva(root.hue % 1, 0.5, 0.95, 1)
    readonly property color to: Qt.hsva((root.hue + 0.06) % 1, 0.6, 0.7, 1)
    function mix(p) {
        return Qt.rgba(from.r + (to.r - from.r) * p, from.g + (to.g - from.g) * p,
                       from.b + (to.b - from.b) * p, 1)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: root.mix(0.5 - Math.SQRT1_2 / 2) }
            GradientStop { position: 1; color: root.mix(0.5 + Math.SQRT1_2 / 2) }
        }
        // Turned so that the top runs to the top-left.
        rotation: -45
    }
    // The provider hands the picture already cut to a circle.
    Image {
        anchors.fill: parent
        visible: status === Image.Ready
        source: slot.source
        smooth: true
        mipmap: true
        fillMode: Image.Stretch
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.25)
    }
}
