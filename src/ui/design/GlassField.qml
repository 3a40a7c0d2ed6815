import QtQuick
import Didid

// A text field on the glass: symbol, then the text; 36 high, radius 9, on-glass at 9 %.
Rectangle {
    id: root
    property string placeholder
    property string symbol
    property alias text: input.text
    property var spacePalette: ThemePalette.current
    signal accepted
    implicitWidth: 220
    implicitHeight: 36
    height: 36
    radius: 9
    color: Qt.rgba(spacePalette.onGlass.r, spacePalette.onGlass.g, spacePalette.onGlass.b, 0.09)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbol
            size: 12.5
            color: root.spacePalette.onGlass
            opacity: 0.7
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            height: input.implicitHeight
            TextInput {
                id: input
                anchors.left: parent.left
                anchors.right: parent.right
                color: root.spacePalette.onGlass
                selectionColor: Qt.rgba(root.spacePalette.onGlass.r, root.spacePalette.onGlass.g, root.spacePalette.onGlass.b, 0.25)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(13.5)
                clip: true
                onAccepted: root.accepted()
            }
            Text {
                textFormat: Text.PlainText
                anchors.fill: input
                visible: input.text.length === 0
                text: root.placeholder
                color: root.spacePalette.onGlassSecondary
                font: input.font
                elide: Text.ElideRight
            }
        }
    }
}
