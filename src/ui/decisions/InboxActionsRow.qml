import QtQuick
import QtQuick.Controls
import Didid

// The answer buttons of an inbox item as its view model lists them ({id, title, primary,
// enabled, leading, help}): the leading ones at the left edge, the rest at the right, the
// primary one filled. `shortcut` puts Ctrl+Return on the primary button and shows its
// hint; a host that takes the key itself (the inbox page) keeps the hint and turns `keys`
// off, so the key is not claimed twice.
Item {
    id: root
    property var buttons: []
    property bool shortcut: false
    property bool keys: shortcut
    signal pressed(string id)
    readonly property color ink: ThemePalette.primary
    implicitHeight: 30

    component AnswerButton: Rectangle {
        id: button
        required property var modelData
        objectName: "inboxButton_" + modelData.id
        readonly property bool primary: modelData.primary
        readonly property bool hovering: hover.hovered
        implicitWidth: row.implicitWidth + (primary ? 28 : 20)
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

    Row {
        anchors.left: parent.left
        spacing: 6
        Repeater { model: root.buttons.filter(b => b.leading); delegate: AnswerButton {} }
    }
    Row {
        anchors.right: parent.right
        spacing: 6
        Repeater { model: root.buttons.filter(b => !b.leading); delegate: AnswerButton {} }
    }
}
