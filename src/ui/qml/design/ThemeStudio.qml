import QtQuick
import Didid

// The wide theme panel, 290 high and always dark: the colour canvas on the left; mode,
// colours, grain and intensity rows on the right.
Rectangle {
    id: root
    property var theme: ThemePalette.defaultTheme()
    signal edited(var theme)
    signal commit
    implicitWidth: 700
    height: 290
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
    Row {
        anchors.fill: parent
        Item {
            width: 320
            height: parent.height
            DotGridColorCanvas {
                x: 10
                y: 10
                width: 300
                height: parent.height - 20
                colors: root.theme.colors
                onEdited: c => root.write("colors", c)
                onCommit: root.commit()
            }
        }
        Rectangle {
            width: 1
            height: parent.height
            color: Qt.rgba(1, 1, 1, 0.07)
        }
        Item {
            width: parent.width - 321
            height: parent.height
            Column {
                x: 20
                y: 18
                width: parent.width - 40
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
                    PresetPager {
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
