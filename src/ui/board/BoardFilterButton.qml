import QtQuick
import QtQuick.Controls
import Didid

// One filter of the full filter bar: symbol, what it shows now (at most 120 wide) and a
// chevron, highlighted while the filter is set; a click opens its picker.
HeaderButton {
    id: root
    property string help
    implicitWidth: content.implicitWidth + 20
    PlainTip.visible: hovered
    PlainTip.delay: 600
    PlainTip.text: help
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: 28
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: root.symbol
                size: 11
                color: root.active || root.hovered ? ThemePalette.primary : ThemePalette.secondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 120)
                text: root.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: root.active || root.hovered ? ThemePalette.primary : ThemePalette.secondary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.down"
                size: 8
                opacity: 0.5
                color: root.active || root.hovered ? ThemePalette.primary : ThemePalette.secondary
            }
        }
    }
}
