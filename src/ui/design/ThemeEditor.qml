import QtQuick
import Didid

// The compact theme panel, 360 wide and always dark: colour canvas with the mode segment
// over it, the preset pager, and the grain slider beside the intensity dial. Every edit
// is sent at once through `edited(theme)`; `commit` follows each finished edit.
Rectangle {
    id: root
    property var theme: ThemePalette.defaultTheme()
    signal edited(var theme)
    signal commit
    width: 360
    implicitHeight: column.implicitHeight + 24
    color: Qt.rgba(0.16, 0.14, 0.18, 0.92)

    function write(key, value) {
        const t = Object.assign({}, theme)
        t[key] = value
        edited(t)
    }

    WindowDragGuard {}
    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 18
        Item {
            width: parent.width
            height: 300
            DotGridColorCanvas {
                objectName: "canvas"
                anchors.fill: parent
                colors: root.theme.colors
                onEdited: c => root.write("colors", c)
                onCommit: root.commit()
            }
            ThemeModeSegment {
                objectName: "modeSegment"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 14
                mode: root.theme.mode
                onEdited: m => { root.write("mode", m); root.commit() }
            }
        }
        PresetPager {
            objectName: "pager"
            anchors.horizontalCenter: parent.horizontalCenter
            colors: root.theme.colors
            onEdited: c => root.write("colors", c)
            onCommit: root.commit()
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 14
            WavySlider {
                objectName: "grainSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - 14 - 92
                value: root.theme.grain
                onEdited: v => root.write("grain", v)
                onCommit: root.commit()
            }
            DottedDial {
                objectName: "dial"
                value: root.theme.intensity
                onEdited: v => root.write("intensity", v)
                onCommit: root.commit()
            }
        }
    }
}
