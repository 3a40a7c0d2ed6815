import QtQuick
import Didid

// What a page that takes dropped files shows while files are dragged over it: a rounded
// panel inset from the page with a dashed edge, and what a drop would do. It handles no
// pointer or drag events, so they reach the page's drop area below it; it fades in and out.
Item {
    id: root
    objectName: "fileDropOverlay"
    property string label
    property bool shown: false
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { QuickMotion {} }

    Rectangle {
        id: panel
        objectName: "fileDropPanel"
        anchors.fill: parent
        anchors.margins: 10
        radius: 12
        color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                       ThemePalette.current.windowBackground.b, 0.85)
    }
    DashedFrame {
        objectName: "fileDropFrame"
        anchors.fill: panel
        radius: 12
        lineWidth: 1.5
        dash: 6
        gap: 5
        strokeColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.25)
    }
    Text {
        objectName: "fileDropLabel"
        anchors.centerIn: panel
        width: Math.min(implicitWidth, panel.width - 40)
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Tokens.font(13, Font.Medium)
        color: ThemePalette.secondary
    }
}
