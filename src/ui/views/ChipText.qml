import QtQuick
import QtQuick.Controls
import Didid

// One paragraph of rich text whose file runs are inline chips; a click on a chip opens
// its file. Selectable.
TextEdit {
    id: root
    property string html
    property real size: 14
    property var document: null
    readonly property real lineSpacing: size * (size >= 14 ? 0.46 : 0.42)
    readonly property real firstLineHeight: metrics.height + lineSpacing

    FontMetrics {
        id: metrics
        font: root.font
    }

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    textFormat: TextEdit.RichText
    font.family: Tokens.fontFamily
    font.pixelSize: Math.round(size)
    color: ThemePalette.primary
    selectionColor: ThemePalette.selection
    selectedTextColor: ThemePalette.primary
    text: "<div style=\"line-height:" + Math.round(100 * (metrics.height + lineSpacing) / metrics.height) + "%\">"
          + html + "</div>"

    onLinkActivated: link => {
        if (document) document.activate(link)
    }

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    PlainTip.visible: Views.linkPath(hoveredLink).length > 0
    PlainTip.text: Views.linkPath(hoveredLink)
    PlainTip.delay: 600
}
