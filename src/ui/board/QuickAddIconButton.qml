import QtQuick
import QtQuick.Controls
import Didid

// A 20-point symbol button of the quick-add card; `filled` puts it on a faint rounded square.
// Disabled, it shows at 0.4 opacity and does nothing.
Item {
    id: root
    property string symbol
    property string tip
    property bool filled: false
    signal clicked()

    width: 20
    height: 20
    opacity: enabled ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        visible: root.filled
        radius: 5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
    }
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 10.5
        font.weight: Font.DemiBold
        color: root.filled ? ThemePalette.primary : ThemePalette.secondary
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    ButtonTap { enabled: root.enabled; onTapped: root.clicked() }
    PlainTip.visible: hover.hovered
    PlainTip.delay: 600
    PlainTip.text: root.tip
}
