import QtQuick
import QtQuick.Controls
import Didid

// The answer buttons of an inbox item as its view model lists them ({id, title, primary,
// enabled, leading, help}): the leading ones at the left edge, the rest at the right, the
// primary one filled. `shortcut` puts Ctrl+Return on the primary button and shows its
// hint; a host that takes the key itself (the inbox page) keeps the hint and turns `keys`
// off, so the key is not claimed twice. Where the buttons do not fit on one line the
// trailing ones wrap from the right edge, the primary first, and the leading ones go under
// them.
Item {
    id: root
    property var buttons: []
    property bool shortcut: false
    property bool keys: shortcut
    signal pressed(string id)
    readonly property color ink: ThemePalette.primary
    readonly property var leadingButtons: buttons.filter(b => b.leading)
    // Right to left, so the last (the primary) stands at the right edge.
    readonly property var trailingButtons: buttons.filter(b => !b.leading).reverse()
    readonly property real leadingWidth: lineWidth(leadingRepeater)
    readonly property real trailingWidth: lineWidth(trailingRepeater)
    readonly property bool oneLine: leadingWidth + (leadingWidth > 0 && trailingWidth > 0 ? 12 : 0) + trailingWidth <= width
    implicitHeight: oneLine ? 30
                            : trailingFlow.height + (leadingButtons.length > 0 && trailingButtons.length > 0 ? 6 : 0)
                              + (leadingButtons.length > 0 ? leadingFlow.height : 0)

    // The buttons' widths side by side, as one line would hold them.
    function lineWidth(repeater) {
        let total = 0
        for (let i = 0; i < repeater.count; ++i) {
            const button = repeater.itemAt(i)
            if (button) total += button.implicitWidth + (i > 0 ? 6 : 0)
        }
        return total
    }

    component AnswerButton: Rectangle {
        id: button
        required property var modelData
        objectName: "inboxButton_" + modelData.id
        readonly property bool primary: modelData.primary
        readonly property bool hovering: hover.hovered
        implicitWidth: row.implicitWidth + (primary ? 28 : 20)
        width: Math.min(implicitWidth, root.width)
        height: 30
        radius: 15
        enabled: modelData.enabled
        opacity: !primary && !enabled ? 0.45 : 1
        color: primary ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, !enabled ? 0.08 : hovering ? 0.8 : 0.92)
                       : hovering ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.08) : "transparent"
        PlainTip.visible: hovering && modelData.help.length > 0
        PlainTip.text: modelData.help
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Text {
                width: Math.max(0, Math.min(implicitWidth, button.width - button.implicitWidth + implicitWidth))
                elide: Text.ElideRight
                text: button.modelData.title
                textFormat: Text.PlainText
                color: button.primary ? (button.enabled ? ThemePalette.current.windowBackground
                                                        : Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5))
                                      : ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: button.primary ? Font.DemiBold : Font.Medium
            }
            Text {
                visible: button.primary && root.shortcut
                text: "Ctrl+\u21a9"
                opacity: 0.5
                color: button.primary && button.enabled ? ThemePalette.current.windowBackground : root.ink
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: root.pressed(button.modelData.id) }
        Shortcut {
            enabled: button.primary && root.shortcut && root.keys && button.enabled
            sequences: ["Ctrl+Return", "Ctrl+Enter"]
            onActivated: root.pressed(button.modelData.id)
        }
    }

    Flow {
        id: leadingFlow
        x: 0
        y: root.oneLine ? 0 : trailingFlow.height + (root.trailingButtons.length > 0 ? 6 : 0)
        width: root.oneLine ? root.leadingWidth : root.width
        spacing: 6
        Repeater { id: leadingRepeater; model: root.leadingButtons; delegate: AnswerButton {} }
    }
    Flow {
        id: trailingFlow
        anchors.right: parent.right
        width: root.oneLine ? root.trailingWidth : root.width
        layoutDirection: Qt.RightToLeft
        spacing: 6
        Repeater { id: trailingRepeater; model: root.trailingButtons; delegate: AnswerButton {} }
    }
}
