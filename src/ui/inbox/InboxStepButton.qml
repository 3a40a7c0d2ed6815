import QtQuick
import QtQuick.Controls
import Didid

// A step button of the inbox's reading view: a chevron in a 26-point square, with its
// shortcut named in the tooltip; disabled at the ends of the list.
Item {
    id: root
    property string symbol
    property string help
    signal clicked()
    width: 26
    height: 26
    opacity: enabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       tap.pressed ? 0.12 : hover.hovered && root.enabled ? 0.06 : 0)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 11
        font.weight: Font.DemiBold
        color: hover.hovered && root.enabled ? ThemePalette.primary : ThemePalette.secondary
    }
    HoverHandler { id: hover }
    ButtonTap {
        id: tap
        enabled: root.enabled
        onTapped: root.clicked()
    }
    PlainTip.visible: hover.hovered
    PlainTip.delay: 600
    PlainTip.text: root.help
}
