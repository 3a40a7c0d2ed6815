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

    Rectangle {
        id: bubble
        objectName: "ceoBubble"
        anchors.right: parent.right
        width: Math.min(540, markdown.implicitWidth + 28, root.width)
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
        ToolTip.visible: hover.hovered && root.date !== undefined
        ToolTip.delay: 600
        ToolTip.text: root.date ? root.date.toLocaleString(Qt.locale(), Locale.ShortFormat) : ""
    }
}
