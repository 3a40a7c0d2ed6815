import QtQuick
import Didid

// A platform symbol name drawn from the icon font through the one symbol map.
Text {
    textFormat: Text.PlainText
    property string symbol
    property real size: 13
    text: Symbols.glyph(symbol)
    font.family: Symbols.family
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
