import QtQuick
import QtQuick.Controls
import Didid

// Text with line numbers and a light tint; only the lines in sight are laid out. A drag
// selects, Ctrl+C copies. A new text of the same file keeps the reader's place.
Flickable {
    id: flick
    property var viewer
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: code.contentWidth
    contentHeight: code.contentHeight
    ScrollBar.vertical: ScrollBar {}
    ScrollBar.horizontal: ScrollBar { visible: !code.wrap }

    PreviewCodeView {
        id: code
        objectName: "previewCode"
        x: flick.contentX
        y: flick.contentY
        width: flick.width
        height: flick.height
        scrollX: flick.contentX
        scrollY: flick.contentY
        code: flick.viewer ? flick.viewer.code : undefined
        wrap: flick.viewer ? flick.viewer.wrap : false
        dark: ThemePalette.isDark
        textColor: ThemePalette.primary
        selectionColor: Qt.rgba(ThemePalette.accent.r, ThemePalette.accent.g, ThemePalette.accent.b, 0.25)
    }
}
