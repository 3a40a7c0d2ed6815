import QtQuick
import Didid

// A tool call's phrase: its text, or for a file tool its verb and a chip of the file. Red
// when the call failed.
Row {
    id: root
    // {text, verb, path, fileChip}
    property var phrase: ({})
    property bool failed: false
    property real pixelSize: 12
    property color color: ThemePalette.secondary
    readonly property color ink: failed ? Qt.rgba(1, 0.23, 0.19, 0.9) : color
    spacing: 4

    Text {
        objectName: "toolPhrase"
        anchors.verticalCenter: parent.verticalCenter
        text: root.phrase.fileChip ? root.phrase.verb : (root.phrase.text || "")
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(root.pixelSize)
        color: root.ink
    }
    // Made the first time a file is named and then kept, hidden while the phrase names none:
    // a step's row is used again for the next step, and steps with and without a file take
    // turns many times a second.
    Loader {
        id: chip
        readonly property bool wanted: root.phrase.fileChip === true
        anchors.verticalCenter: parent.verticalCenter
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        visible: wanted
        sourceComponent: FileChip { path: chip.wanted ? (root.phrase.path || "") : ""; inline: true }
    }
}
