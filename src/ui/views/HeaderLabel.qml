import QtQuick
import Didid

// An icon and a title side by side; the icon alone when `iconOnly`.
Row {
    id: root
    property string symbol
    property string text
    property bool iconOnly: false
    property int weight: Font.Medium
    property real size: 12.5
    property color color: ThemePalette.secondary
    spacing: 5

    SymbolIcon {
        visible: root.symbol.length > 0
        anchors.verticalCenter: parent.verticalCenter
        symbol: root.symbol
        size: 13
        font.weight: Font.DemiBold
        color: root.color
    }
    Text {
        visible: !root.iconOnly && root.text.length > 0
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(root.size)
        font.weight: root.weight
        color: root.color
        maximumLineCount: 1
    }
}
