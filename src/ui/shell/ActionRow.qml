import QtQuick
import Didid

// One command line under the picker's greeting.
Item {
    id: action
    property string symbol
    property string title
    property string shortcut
    signal clicked()
    height: 32

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, hover.hovered ? 0.06 : 0)
    }
    Row {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolIcon {
            width: 16
            symbol: action.symbol
            size: 12
            font.weight: Font.Medium
            color: ThemePalette.secondary
        }
        Text {
            textFormat: Text.PlainText
            text: action.title
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: ThemePalette.primary
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: action.shortcut !== ""
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: action.shortcut
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: action.clicked() }
}
