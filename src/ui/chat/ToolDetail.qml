import QtQuick
import QtQuick.Controls
import Didid

// An opened tool call: its input and, once it has one, its output, each in a box that
// scrolls past 200 points. The texts come capped from the transcript model.
Column {
    id: root
    // A call as the transcript model gives it: input, hasResult, output, outputMono, outputError.
    property var call: ({})
    spacing: 6

    component Block: Rectangle {
        id: box
        property string text
        property bool mono: true
        property bool error: false
        width: root.width
        height: Math.min(200, body.implicitHeight)
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
        Flickable {
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: body.implicitHeight > 200 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            TextEdit {
                id: body
                width: box.width
                padding: 10
                text: box.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: box.mono ? Tokens.monoFamily : Tokens.fontFamily
                font.pixelSize: 12
                color: box.error ? Qt.rgba(1, 0.23, 0.19, 0.85)
                                 : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.8)
            }
        }
    }

    Block {
        objectName: "toolInput"
        text: root.call.input || ""
    }
    Block {
        objectName: "toolOutput"
        visible: root.call.hasResult === true
        text: root.call.output || ""
        mono: root.call.outputMono !== false
        error: root.call.outputError === true
    }
}
