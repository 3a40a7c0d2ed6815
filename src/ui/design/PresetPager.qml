import QtQuick
import Didid

// Nine preset swatches a page, paged with two chevrons that wrap around. Choosing a
// swatch replaces the first colour of the theme.
Row {
    id: root
    property var colors: []
    property int page: 0
    readonly property int perPage: 9
    // The width it may take: narrower than its own, the swatches close up.
    property real available: 2 * 18 + 2 * spacing + 9 * 25 + 8 * 7
    readonly property real gap: Math.max(2, Math.min(7, (available - 2 * 18 - 2 * spacing - 9 * 25) / 8))
    signal edited(var colors)
    signal commit
    spacing: 8

    component Chevron: Item {
        id: chevron
        property string symbol
        signal clicked
        width: 18
        height: 26
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        SymbolIcon {
            anchors.centerIn: parent
            symbol: chevron.symbol
            size: 14
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        TapHandler { onTapped: chevron.clicked() }
    }

    Chevron {
        symbol: "chevron.left"
        Accessible.name: "Previous colours"
        onClicked: root.page = DesignMath.previousPage(root.page)
    }
    Item {
        width: 9 * 25 + 8 * root.gap
        height: 26
        clip: true
        Row {
            id: swatches
            spacing: root.gap
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: root.perPage
                delegate: Item {
                    id: slot
                    required property int index
                    readonly property var preset: DesignMath.presetAt(root.page, index)
                    width: 25
                    height: 25
                    Rectangle {
                        anchors.fill: parent
                        visible: slot.preset !== null
                        radius: 12.5
                        color: slot.preset ? ThemePalette.swatch(slot.preset.x, slot.preset.y) : "transparent"
                        readonly property bool marked: slot.preset !== null && DesignMath.isFirst(root.colors, slot.preset)
                        border.width: marked ? 2 : 1
                        border.color: Qt.rgba(1, 1, 1, marked ? 0.95 : 0.15)
                    }
                    TapHandler {
                        enabled: slot.preset !== null
                        onTapped: {
                            root.edited(DesignMath.choosePreset(root.colors, slot.preset))
                            root.commit()
                        }
                    }
                }
            }
        }
        // A new page pushes in from the trailing edge.
        NumberAnimation {
            id: push
            target: swatches
            property: "x"
            from: 40
            to: 0
            duration: Motion.spring.duration
            easing: Motion.spring.easing
        }
    }
    Chevron {
        symbol: "chevron.right"
        Accessible.name: "Next colours"
        onClicked: root.page = DesignMath.nextPage(root.page)
    }
    onPageChanged: push.restart()
}
