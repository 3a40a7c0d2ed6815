import QtQuick
import QtQuick.Controls
import Didid

// The studio's capsule mode control; the highlight slides to the chosen mode.
Rectangle {
    id: root
    property string mode: "auto"
    signal edited(string mode)
    readonly property var items: [{ mode: "auto", symbol: "circle.lefthalf.filled", label: "Match the system" },
                                  { mode: "light", symbol: "sun.max.fill", label: "Light" },
                                  { mode: "dark", symbol: "moon.fill", label: "Dark" }]
    readonly property int selectedIndex: Math.max(0, ["auto", "light", "dark"].indexOf(mode))
    width: 3 * 38 + 2 * 2 + 4
    height: 26 + 4
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.05)

    Rectangle {
        id: pill
        width: 38
        height: 26
        radius: 13
        y: 2
        x: 2 + root.selectedIndex * 40
        color: Qt.rgba(1, 1, 1, 0.13)
        Behavior on x { SpringMotion {} }
    }
    Row {
        x: 2
        y: 2
        spacing: 2
        Repeater {
            model: root.items
            delegate: Item {
                id: item
                required property var modelData
                readonly property bool selected: root.mode === modelData.mode
                width: 38
                height: 26
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: item.modelData.symbol
                    size: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, item.selected ? 1 : 0.5)
                }
                HoverHandler { id: hover }
                TapHandler { onTapped: root.edited(item.modelData.mode) }
                PlainTip.visible: hover.hovered
                PlainTip.text: modelData.label
                PlainTip.delay: 600
            }
        }
    }
}
