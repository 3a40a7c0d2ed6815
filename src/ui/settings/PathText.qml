import QtQuick
import QtQuick.Controls
import Didid

// A file path with the home folder shown as "~", shortened in the middle when too long;
// hovering shows it in full.
Text {
    id: root
    property string path
    property real size: 12
    text: SettingsText.tildePath(path)
    textFormat: Text.PlainText
    elide: Text.ElideMiddle
    maximumLineCount: 1
    width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)
    font: Qt.font({family: Tokens.monoFamily, pixelSize: root.size})
    color: ThemePalette.secondary
    HoverHandler { id: hover }
    PlainTip.visible: hover.hovered && root.path.length > 0
    PlainTip.text: root.path
    PlainTip.delay: 600
}
