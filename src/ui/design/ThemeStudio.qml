import QtQuick
import Didid

// The wide theme panel, 290 high and always dark: the colour canvas on the left; mode,
// colours, grain and intensity rows on the right. Narrower than that, the rows stand
// under the canvas.
Rectangle {
    id: root
    property var theme: ThemePalette.defaultTheme()
    signal edited(var theme)
    signal commit
    implicitWidth: 700
    // The colour pager alone needs about 370 beside the canvas's 320.
    readonly property bool narrow: width < implicitWidth
    height: narrow ? canvasPane.height + 1 + controls.height + 36 : 290
    radius: 16
    color: Qt.rgba(0.105, 0.105, 0.105, 1)
    clip: true
    readonly property color tint: theme.colors && theme.colors.length > 0
                                  ? ThemePalette.swatch(theme.colors[0].x, theme.colors[0].y) : "white"

    function write(key, value) {
        const t = Object.assign({}, theme)
        t[key] = value
        edited(t)
    }

    component LabelledRow: Column {
        property string title
        spacing: 7
        Text {
            textFormat: Text.PlainText
            text: parent.title.toUpperCase()
            color: Qt.rgba(1, 1, 1, 0.4)
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(9.5)
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
        }
    }

    WindowDragGuard {}
    Item {
        anchors.fill: parent
        Item {
            id: canvasPane
            width: root.narrow ? parent.width : 320
            height: root.narrow ? 290 : parent.height
            DotGridColorCanvas {
                x: 10
                y: 10
                width: parent.width - 20
                height: parent.height - 20
                colors: root.theme.colors
                onEdited: c => root.write("colors", c)
                onCommit: root.commit()
            }
        }
        Rectangle {
            x: root.narrow ? 0 : canvasPane.width
            y: root.narrow ? canvasPane.height : 0
            width: root.narrow ? parent.width : 1
            height: root.narrow ? 1 : parent.height
            color: Qt.rgba(1, 1, 1, 0.07)
        }
        Item {
            x: root.narrow ? 0 : canvasPane.width + 1
            y: root.narrow ? canvasPane.height + 1 : 0
            width: root.narrow ? parent.width : parent.width - canvasPane.width - 1
            height: parent.height - y
            Column {
                id: controls
                x: root.narrow ? 14 : 20
                y: 18
                width: parent.width - 2 * x
                spacing: 16
                LabelledRow {
                    title: "Mode"
                    ModePicker {
                        mode: root.theme.mode
                        onEdited: m => { root.write("mode", m); root.commit() }
                    }
                }
                LabelledRow {
                    title: "Colours"
                    width: parent.width
                    PresetPager {
                        available: parent.width
                        colors: root.theme.colors
                        onEdited: c => root.write("colors", c)
                        onCommit: root.commit()
                    }
                }
                LabelledRow {
                    title: "Grain"
                    width: parent.width
                    WavySlider {
                        width: parent.width
                        implicitHeight: 32
                        value: root.theme.grain
                        onEdited: v => root.write("grain", v)
                        onCommit: root.commit()
                    }
                }
                LabelledRow {
                    title: "Intensity"
                    width: parent.width
                    IntensitySlider {
                        width: parent.width
                        value: root.theme.intensity
                        tint: root.tint
                        onEdited: v => root.write("intensity", v)
                        onCommit: root.commit()
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.09)
    }
}
