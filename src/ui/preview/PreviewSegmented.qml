import QtQuick
import QtQuick.Controls
import Didid

// A small segmented control; the caller owns `selection`. `compact` shows the `symbols`
// in place of the words (named in tooltips) where the header has little room.
Rectangle {
    id: root
    property var options: []
    property var symbols: []
    property bool compact: false
    property int selection: 0
    signal picked(int index)
    readonly property bool iconsOnly: compact && symbols.length === options.length
    // The width with words, whichever form shows.
    readonly property real fullWidth: options.reduce((sum, o) => sum + Math.ceil(metrics.advanceWidth(o)) + 16, 0) + 4
    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: 7
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)

    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: root.options
            Rectangle {
                required property int index
                required property string modelData
                objectName: "previewSegment-" + modelData
                width: root.iconsOnly ? 26 : label.implicitWidth + 16
                height: 20
                radius: 5
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                               index === root.selection ? 0.09 : 0)
                Text {
                    id: label
                    anchors.centerIn: parent
                    visible: !root.iconsOnly
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: parent.index === root.selection ? ThemePalette.primary : ThemePalette.secondary
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: root.iconsOnly
                    symbol: root.iconsOnly ? root.symbols[parent.index] : ""
                    size: 11
                    font.weight: Font.Medium
                    color: parent.index === root.selection ? ThemePalette.primary : ThemePalette.secondary
                }
                HoverHandler { id: segmentHover }
                PlainTip.visible: root.iconsOnly && segmentHover.hovered
                PlainTip.text: modelData
                PlainTip.delay: 600
                TapHandler { onTapped: root.picked(parent.index) }
            }
        }
    }

    FontMetrics {
        id: metrics
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
    }
}
