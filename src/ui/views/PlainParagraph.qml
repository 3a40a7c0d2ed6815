import QtQuick
import Didid

// A text without Markdown syntax (MarkdownModel::isPlainParagraph), drawn as MarkdownText
// draws such a text, the same rich text item, without a document: most streamed lines are
// such, and a document per line costs far more than its text.
Item {
    id: root
    property string text
    property real size: 14
    // The surrounding text colour, used as is by compact text.
    property color foreground: ThemePalette.primary

    readonly property var theme: Views.markdownTheme(root.size)
    implicitHeight: paragraphText.implicitHeight

    FontMetrics { id: bodyMetrics; font.family: Tokens.fontFamily; font.pixelSize: root.size }

    TextEdit {
        id: paragraphText
        objectName: "plainParagraph"
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        textFormat: TextEdit.RichText
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(root.size)
        color: root.theme.baseOpacity !== undefined
               ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.theme.baseOpacity)
               : root.foreground
        selectionColor: ThemePalette.selection
        selectedTextColor: ThemePalette.primary
        text: "<div style=\"margin-top:0px; line-height:"
              + Math.round(100 * (bodyMetrics.height + root.theme.paragraphLineSpacing) / bodyMetrics.height) + "%\">"
              + root.text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") + "</div>"
        HoverHandler { cursorShape: Qt.IBeamCursor }
    }
}
