import QtQuick
import Didid

// A workspace's square picture: painted from its theme (dark unless the theme is light)
// with the first letter of its name, a gloss and a thin edge.
Item {
    id: tile
    objectName: "workspaceTile"
    // One row of PickerModel.rows.
    property var workspace
    property real size: 40
    width: size
    height: size

    readonly property var tilePalette: ThemePalette.make(workspace.theme, true)
    // The colour of the theme's point i (grey without points).
    function swatch(i) {
        const colors = workspace.theme.colors
        if (colors.length === 0) return "#8e8e93"
        const c = colors[Math.max(0, Math.min(i, colors.length - 1))]
        return ThemePalette.swatch(c.x, c.y)
    }

    // Each layer carries the rounded shape itself: a layer (layer.enabled) to clip them
    // draws a blank square under the software renderer at pixel ratio 2.
    // The theme's swatch while it has at most one tint; else the smooth mesh of its tints.
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * tile.size
        visible: tile.tilePalette.tintCount < 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: tile.swatch(0) }
            GradientStop { position: 1; color: tile.swatch(tile.workspace.theme.colors.length - 1) }
        }
    }
    Image {
        anchors.fill: parent
        visible: tile.tilePalette.tintCount >= 2
        source: tile.tilePalette.tintCount >= 2 ? tile.tilePalette.meshSource + "?corner=0.26" : ""
        sourceSize: Qt.size(tile.size, tile.size)
        smooth: true
        fillMode: Image.Stretch
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * tile.size
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.18) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: tile.workspace.initial
        font.family: Tokens.fontFamily
        font.pixelSize: 0.42 * tile.size
        font.weight: Font.DemiBold
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * tile.size
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
    }
}
