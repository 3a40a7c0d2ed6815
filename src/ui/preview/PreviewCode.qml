import QtQuick
import QtQuick.Controls
import Didid

// Text with line numbers and a light tint; only the lines in sight are laid out. A drag
// selects, Ctrl+C copies, Ctrl+F searches (Return: next, Shift+Return: previous, Escape
// closes). A new text of the same file keeps the reader's place.
Item {
    id: root
    property var viewer
    property bool finding: false

    function reveal(offset) {
        var y = code.offsetY(offset)
        if (y < flick.contentY || y + code.lineHeight > flick.contentY + flick.height)
            flick.contentY = Math.max(0, Math.min(y - flick.height / 3, flick.contentHeight - flick.height))
    }
    function findNext(backwards) {
        var at = code.find(field.text, backwards)
        notFound.visible = at < 0 && field.text.length > 0
        if (at >= 0) root.reveal(at)
    }

    Rectangle {
        id: bar
        objectName: "previewFindBar"
        visible: root.finding
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: visible ? 34 : 0
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
        PlainTextField {
            id: field
            objectName: "previewFindField"
            anchors { left: parent.left; leftMargin: 10; right: notFound.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            height: 24
            placeholderText: "Find"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            Keys.onShortcutOverride: function(event) { event.accepted = event.key === Qt.Key_Escape }
            Keys.onEscapePressed: { root.finding = false; code.forceActiveFocus() }
            Keys.onReturnPressed: function(event) { root.findNext(event.modifiers & Qt.ShiftModifier) }
            Keys.onEnterPressed: function(event) { root.findNext(event.modifiers & Qt.ShiftModifier) }
            onTextChanged: notFound.visible = false
        }
        Text {
            id: notFound
            objectName: "previewFindNone"
            visible: false
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: "Not found"
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: ThemePalette.secondary
        }
    }

    Flickable {
        id: flick
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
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
            code: root.viewer ? root.viewer.code : undefined
            wrap: root.viewer ? root.viewer.wrap : false
            dark: ThemePalette.isDark
            textColor: ThemePalette.primary
            selectionColor: Qt.rgba(ThemePalette.accent.r, ThemePalette.accent.g, ThemePalette.accent.b, 0.25)
            onFindRequested: {
                root.finding = true
                field.selectAll()
                field.forceActiveFocus()
            }
        }
    }
}
