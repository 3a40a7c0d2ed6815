import QtQuick
import QtQuick.Controls
import Didid

// A tool's input as fixed-width text, scrolling inside a box at most 260 high.
Rectangle {
    id: root
    property string text
    readonly property color ink: ThemePalette.primary
    implicitHeight: Math.min(260, body.implicitHeight + 28)
    radius: 10
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.045)
    border.width: 1
    border.color: Qt.rgba(ink.r, ink.g, ink.b, 0.07)
    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        contentHeight: body.implicitHeight + 26
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        TextEdit {
            id: body
            x: 13; y: 13
            width: flick.width - 26
            text: root.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: root.ink
            font.family: Tokens.monoFamily
            font.pixelSize: Math.round(12.5)
        }
    }
}
