import QtQuick
import QtQuick.Controls
import Didid

// The sign of an urgent or high-priority task; takes no room for any other priority.
SymbolIcon {
    id: root
    objectName: "taskPriorityGlyph"
    property int priority: 2
    readonly property var sign: TaskCards.priorityGlyph(priority)

    visible: sign.symbol.length > 0
    width: visible ? implicitWidth : 0
    symbol: sign.symbol
    size: 11.5
    color: sign.tint === "red" ? Qt.rgba(1, 0.23, 0.19, 1) : Qt.rgba(1, 0.58, 0, 1)

    HoverHandler { id: hover }
    PlainTip.visible: hover.hovered && root.visible
    PlainTip.delay: 600
    PlainTip.text: sign.tooltip
}
