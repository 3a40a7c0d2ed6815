import QtQuick
import Didid

// One offered answer: its number, its text, "Recommended" when it is, and "Answer" while
// the pointer is over an enabled row. A click anywhere on the row picks it.
Item {
    id: root
    property int index
    property string text
    property bool recommended
    property bool last
    property bool enabled: true
    signal picked
    readonly property color ink: ThemePalette.primary
    readonly property bool hovering: hover.hovered
    implicitHeight: Math.max(label.implicitHeight, 16) + 24
    Rectangle {
        anchors.fill: parent
        color: root.hovering && root.enabled ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.05) : "transparent"
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    Row {
        x: 14; y: 12
        width: root.width - 28
        spacing: 12
        Text {
            textFormat: Text.PlainText
            width: 14
            text: root.index + 1
            horizontalAlignment: Text.AlignHCenter
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Text {
            id: label
            width: parent.width - 14 - 12 - (recommendedText.visible ? recommendedText.width + 12 : 0)
                   - (answer.visible ? answer.width + 12 : 0)
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.ink
            font.family: Tokens.fontFamily
            font.pixelSize: 14
        }
        Text {
            id: recommendedText
            visible: root.recommended
            text: "Recommended"
            color: ThemePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: 12
        }
        Text {
            id: answer
            visible: root.enabled
            opacity: root.hovering ? 0.9 : 0
            text: "Answer"
            color: root.ink
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
    Rectangle {
        visible: !root.last
        x: 40
        width: root.width - 40
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12)
        opacity: 0.5
    }
    HoverHandler { id: hover; enabled: root.enabled }
    TapHandler { enabled: root.enabled; onTapped: root.picked() }
}
