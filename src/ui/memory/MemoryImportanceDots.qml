import QtQuick
import QtQuick.Controls
import Didid

// Three dots stacked, lit from the bottom up: three for high importance, one for low.
Column {
    id: root
    property int lit: 2
    property string tip
    spacing: 2.5
    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 4
            height: 4
            radius: 2
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                           index >= 3 - root.lit ? 0.55 : 0.12)
        }
    }
    HoverHandler { id: hover }
    PlainTip.visible: hover.hovered
    PlainTip.delay: 600
    PlainTip.text: root.tip
}
