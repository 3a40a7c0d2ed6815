import QtQuick
import QtQuick.Controls
import Didid

// A file path on one line (the home folder already shown as "~"), shortened in the
// middle; the full path as help on hover.
Text {
    id: root
    property string path
    property string fullPath
    text: path
    textFormat: Text.PlainText
    elide: Text.ElideMiddle
    font: Qt.font({ family: Tokens.monoFamily, pixelSize: 12 })
    color: ThemePalette.secondary
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && fullPath !== ""
    ToolTip.text: fullPath
}
