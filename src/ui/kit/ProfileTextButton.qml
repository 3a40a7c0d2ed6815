import QtQuick
import Didid

// The plain text button of detail pages, in three tones. Disabled buttons keep their rest look
// at 0.4 opacity and never show a hover fill.
Item {
    id: root
    property string text
    property string tone: "normal" // "normal", "strong" or "destructive"
    property real size: 12
    signal clicked()

    readonly property bool hovering: hover.hovered && root.enabled
    readonly property bool pressed: tap.pressed
    readonly property color tint: tone === "destructive" ? Qt.rgba(1, 0.23, 0.19, 1) : ThemePalette.primary
    readonly property color foreground: tone === "destructive" ? Qt.rgba(1, 0.23, 0.19, 0.9)
        : tone === "strong" || hovering ? ThemePalette.primary : ThemePalette.secondary

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: enabled

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.pressed ? 0.12 : root.hovering ? 0.06 : 0)
        Behavior on color { enabled: !root.pressed; ColorAnimation { duration: Tokens.quick.duration } }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Tokens.font(root.size, root.tone === "strong" ? Font.DemiBold : Font.Medium)
        color: root.foreground
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    ButtonTap { id: tap; enabled: root.enabled; onTapped: root.clicked() }
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
}
