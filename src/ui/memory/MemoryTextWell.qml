import QtQuick
import QtQuick.Controls
import Didid

// The memory editor: plain text growing from two to ten lines, then scrolling, on a faint
// rounded well. Ctrl+Return submits and Escape asks to leave (the page keeps what was typed);
// both are taken before the window's own shortcuts.
Rectangle {
    id: root
    property string placeholder
    property alias text: area.text
    property alias field: area
    signal submit
    signal cancel

    readonly property real lineHeight: area.font.pixelSize * 1.3
    implicitHeight: Math.min(Math.max(area.implicitHeight, 2 * lineHeight + 16), 10 * lineHeight + 16)
    radius: 8
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)

    ScrollView {
        anchors.fill: parent
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        PlainTextArea {
            id: area
            objectName: "memoryTextArea"
            leftPadding: 10
            rightPadding: 10
            topPadding: 8
            bottomPadding: 8
            background: null
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            placeholderText: root.placeholder
            placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
            color: ThemePalette.primary
            font: Tokens.font(13)
            Keys.onShortcutOverride: (event) => {
                if (event.key === Qt.Key_Escape
                        || ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)))
                    event.accepted = true
            }
            Keys.priority: Keys.BeforeItem
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    root.cancel()
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    root.submit()
                }
            }
        }
    }
}
