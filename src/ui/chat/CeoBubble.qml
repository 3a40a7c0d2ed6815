import QtQuick
import QtQuick.Controls
import Didid

// A message from the CEO, at the right of the transcript: its attachment and mention notes
// already in their display forms (paths as code, people in bold), drawn as Markdown.
Item {
    id: root
    property string text
    property var date
    implicitHeight: bubble.height

    Text {
        id: natural
        visible: false
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font.family: Tokens.fontFamily
        font.pixelSize: 14
    }

    Rectangle {
        id: bubble
        objectName: "ceoBubble"
        anchors.right: parent.right
        // As wide as the text's longest line wants (measured unwrapped: the Markdown's own
        // width follows the bubble's), at most 540.
        width: Math.min(540, natural.implicitWidth + 32, root.width)
        height: markdown.implicitHeight + 18
        radius: 16
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.075)

        MarkdownText {
            id: markdown
            x: 14
            y: 9
            width: bubble.width - 28
            text: root.text
            size: 14
        }
        HoverHandler { id: hover }
        PlainTip.visible: hover.hovered && root.date !== undefined
        PlainTip.delay: 600
        PlainTip.text: root.date ? root.date.toLocaleString(Qt.locale(), Locale.ShortFormat) : ""
    }
}
