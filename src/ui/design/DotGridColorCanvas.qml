import QtQuick
import Didid

// The colour field of a theme: a faint dot grid with the colour points as discs (hue left
// to right, paler downwards). A click or drag moves the nearest colour (or places the
// first); minus and plus remove the last colour and add one.
Item {
    id: root
    property var colors: []
    property int dragIndex: -1
    // True only for the update in which the dragged colour was picked up or let go, so
    // the discs spring then and follow the pointer directly otherwise.
    property bool springing: false
    signal edited(var colors)
    signal commit
    implicitWidth: 336
    implicitHeight: 300

    function handle(lx, ly) {
        const before = dragIndex
        const r = DesignMath.dragChanged(colors, dragIndex, lx, ly, width, height)
        springing = r.dragIndex !== before
        dragIndex = r.dragIndex
        edited(r.colors)
    }

    Rectangle {
        id: field
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.06)
        clip: true

        Canvas {
            id: grid
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = Qt.rgba(1, 1, 1, 0.16)
                for (let y = 4.5; y < height; y += 9) {
                    for (let x = 4.5; x < width; x += 9) {
                        ctx.beginPath()
                        ctx.arc(x, y, 0.75, 0, 2 * Math.PI)
                        ctx.fill()
                    }
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: mouse => root.handle(mouse.x, mouse.y)
            onPositionChanged: mouse => { if (pressed) root.handle(mouse.x, mouse.y) }
            onReleased: {
                root.springing = true
                root.dragIndex = -1
                root.commit()
            }
        }

        Repeater {
            model: root.colors.length
            delegate: Item {
                id: disc
                required property int index
                readonly property var point: root.colors[index] || ({ x: 0, y: 0 })
                readonly property point center: DesignMath.discCenter(point.x, point.y, root.width, root.height)
                width: 34
                height: 34
                x: center.x - 17
                y: center.y - 17
                z: index
                scale: root.dragIndex === index ? 1.15 : 1
                Behavior on x { enabled: root.springing; SpringMotion {} }
                Behavior on y { enabled: root.springing; SpringMotion {} }
                Behavior on scale { SpringMotion {} }
                Rectangle {
                    x: -1
                    y: 1
                    width: 36
                    height: 36
                    radius: 18
                    color: Qt.rgba(0, 0, 0, 0.22)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 17
                    color: ThemePalette.swatch(disc.point.x, disc.point.y)
                    border.width: 3
                    border.color: "white"
                }
            }
        }

        Text {
            anchors.centerIn: parent
            visible: root.colors.length === 0
            text: "Tap to pick a color for this space"
            color: Qt.rgba(1, 1, 1, 0.9)
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(13.5)
            font.weight: Font.DemiBold
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 22
            z: 10
            Repeater {
                model: [{ symbol: "minus", name: "Remove color" }, { symbol: "plus", name: "Add color" }]
                delegate: Item {
                    id: button
                    required property var modelData
                    required property int index
                    readonly property bool isPlus: index === 1
                    // Not Item.enabled: a disabled button still takes its click, so the
                    // canvas below never reads it as a drag.
                    readonly property bool active: isPlus ? DesignMath.canPlus(root.colors) : DesignMath.canMinus(root.colors)
                    width: 22
                    height: 22
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: button.modelData.symbol
                        size: 15
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.75)
                        opacity: button.active ? 1 : 0.35
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (!button.active) return
                            root.springing = true
                            root.edited(button.isPlus ? DesignMath.plus(root.colors) : DesignMath.minus(root.colors))
                            root.commit()
                        }
                    }
                }
            }
        }
    }
}
