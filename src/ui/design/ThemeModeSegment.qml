import QtQuick
import QtQuick.Controls
import Didid

// Three icon buttons that choose a theme's mode: auto, light, dark.
Row {
    id: root
    property string mode: "auto"
    signal edited(string mode)
    spacing: 10

    Repeater {
        model: [{ mode: "auto", symbol: "sparkles" }, { mode: "light", symbol: "sun.max.fill" },
                { mode: "dark", symbol: "moon.stars.fill" }]
        delegate: Item {
            id: item
            required property var modelData
            readonly property bool selected: root.mode === modelData.mode
            width: 40
            height: 36
            Accessible.role: Accessible.Button
            Accessible.name: DesignMath.modeTitle(modelData.mode)
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(1, 1, 1, item.selected ? 0.14 : 0)
                Behavior on color { SpringMotion {} }
            }
            SymbolIcon {
                anchors.centerIn: parent
                symbol: item.modelData.symbol
                size: 15
                color: Qt.rgba(1, 1, 1, item.selected ? 1 : 0.6)
            }
            HoverHandler { id: hover }
            TapHandler { onTapped: root.edited(item.modelData.mode) }
            PlainTip.visible: hover.hovered
            PlainTip.text: DesignMath.modeTitle(modelData.mode)
            PlainTip.delay: 600
        }
    }
}
