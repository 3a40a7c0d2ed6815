import QtQuick
import Didid

// The drawn close, minimise and zoom buttons of a frameless window, 12 points round and
// 20 apart, placed by the caller at the window's offset (18, 18). The marks show on hover.
Row {
    id: root
    property bool showClose: true
    property bool showMinimise: true
    property bool showZoom: true
    spacing: 8
    HoverHandler { id: hover }

    component Light: Rectangle {
        id: light
        property color fill
        property string mark
        property bool showMark
        signal clicked
        width: 12
        height: 12
        radius: 6
        color: tap.pressed ? Qt.darker(fill, 1.2) : fill
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.18)
        Text {
            anchors.centerIn: parent
            visible: light.showMark
            text: light.mark
            color: Qt.rgba(0, 0, 0, 0.55)
            font.pixelSize: 9
            font.weight: Font.Bold
            font.family: Tokens.fontFamily
        }
        TapHandler { id: tap; onTapped: light.clicked() }
    }

    Light {
        visible: root.showClose
        fill: "#ff5f57"
        mark: "×"
        showMark: hover.hovered
        Accessible.name: "Close"
        onClicked: if (root.Window.window) root.Window.window.close()
    }
    Light {
        visible: root.showMinimise
        fill: "#febc2e"
        mark: "–"
        showMark: hover.hovered
        Accessible.name: "Minimise"
        onClicked: if (root.Window.window) root.Window.window.showMinimized()
    }
    Light {
        visible: root.showZoom
        fill: "#28c840"
        mark: "+"
        showMark: hover.hovered
        Accessible.name: "Zoom"
        onClicked: {
            const w = root.Window.window
            if (!w) return
            if (w.visibility === Window.Maximized) w.showNormal(); else w.showMaximized()
        }
    }
}
