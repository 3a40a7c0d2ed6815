import QtQuick
import Didid

// What a page or list shows when it has nothing: a large symbol, a title and a centred
// message no wider than 340, in the middle of the space given.
Item {
    id: root
    property string symbol
    property string title
    property string message
    property var spacePalette: ThemePalette.current
    implicitWidth: column.implicitWidth + 80
    implicitHeight: column.implicitHeight + 80

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: root.symbol
            size: 34
            color: root.spacePalette.secondary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textFormat: Text.PlainText
            color: root.spacePalette.primary
            font.family: Tokens.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(340, implicitWidth, Math.max(0, root.width - 80))
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: root.spacePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(12.5)
        }
    }
}
