import QtQuick
import Didid

// The settings button: 28 high, a thin edge, a faint fill on hover and a stronger one
// while pressed; destructive ones in a fixed red; disabled at 45 %.
Item {
    id: root
    property string text
    property bool destructive: false
    signal clicked()

    readonly property bool hovering: hover.hovered && root.enabled
    readonly property color labelColor: destructive ? Qt.rgba(1, 0.45, 0.42, 1) : ThemePalette.primary

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 28
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: enabled

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       tap.pressed ? 0.10 : root.hovering ? 0.05 : 0)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Tokens.font(13)
        color: root.labelColor
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; enabled: root.enabled; onTapped: root.clicked() }
    Keys.onSpacePressed: if (root.enabled) root.clicked()
    Keys.onReturnPressed: if (root.enabled) root.clicked()
}
