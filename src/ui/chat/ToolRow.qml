import QtQuick
import QtQuick.Controls
import Didid

// One tool call: its phrase and detail on one line; a click opens its input and output.
// The detail part is made only when opened.
Column {
    id: root
    // A call as the transcript model gives it.
    property var call: ({})
    property bool open: false
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                               ThemePalette.primary.b, 0.45)
    spacing: 4

    AbstractButton {
        objectName: "toolRowHeader"
        width: root.width
        implicitHeight: header.implicitHeight + 4
        onClicked: root.open = !root.open
        contentItem: Row {
            id: header
            y: 2
            spacing: 6
            ToolPhraseText {
                id: phrase
                anchors.verticalCenter: parent.verticalCenter
                phrase: root.call
                failed: root.call.failed === true
                pixelSize: 12.5
                color: ThemePalette.secondary
            }
            Text {
                objectName: "toolRowDetail"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                width: Math.max(0, Math.min(implicitWidth, root.width - phrase.width - 6))
                text: root.call.detail || ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: root.call.mono ? Tokens.monoFamily : Tokens.fontFamily
                font.pixelSize: 12
                color: root.tertiary
            }
        }
    }
    Loader {
        objectName: "toolDetailLoader"
        width: root.width
        active: root.open
        visible: active
        sourceComponent: Item {
            implicitHeight: detail.implicitHeight + 6
            ToolDetail { id: detail; width: parent.width; call: root.call }
        }
    }
}
