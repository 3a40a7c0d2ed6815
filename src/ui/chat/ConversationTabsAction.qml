import QtQuick
import QtQuick.Controls
import Didid

// A small symbol button of a conversation tab (rename, close), without chrome.
AbstractButton {
    id: action
    property string symbol
    property string help
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    width: 16
    height: 16
    hoverEnabled: true
    background: Item {}
    contentItem: SymbolIcon {
        symbol: action.symbol
        size: 9.5
        font.weight: Font.DemiBold
        color: ThemePalette.secondary
        opacity: 0.7
    }
    PlainTip.visible: hovered
    PlainTip.text: action.help
}
