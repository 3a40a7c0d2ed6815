import QtQuick
import Didid

// A line of small links; `activated` tells which one (by its position in `titles`).
Row {
    id: root
    property var titles: []
    signal activated(int index)
    spacing: 14
    topPadding: 2
    Repeater {
        model: root.titles
        delegate: Text {
            required property string modelData
            required property int index
            text: modelData
            textFormat: Text.PlainText
            font: Qt.font({family: Tokens.fontFamily, pixelSize: 12.5, underline: linkHover.hovered})
            color: Tokens.indigo
            HoverHandler { id: linkHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.activated(index) }
        }
    }
}
