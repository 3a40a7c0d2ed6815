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
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Qt.hsva(root.hue % 1, 0.5, 0.95, 1) }
            GradientStop { position: 1; color: Qt.hsva((root.hue + 0.06) % 1, 0.6, 0.7, 1) }
        }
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
