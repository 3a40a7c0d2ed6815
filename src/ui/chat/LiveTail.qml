import QtQuick
import Didid

// While a turn runs: the text the employee is streaming and a pulsing line saying what it
// does now. The pulse runs on the pulses' shared clock, only while the line says something
// and is in view, and not with motion reduced.
Column {
    id: root
    objectName: "liveTail"
    property string text
    property string status
    spacing: 8

    // Between two pieces of streamed text it is hidden with the last one: the next piece
    // changes its blocks in place instead of making them anew, twenty times a second for an
    // agent that works in short steps.
    onTextChanged: if (root.text !== "") tail.text = root.text
    MarkdownText {
        id: tail
        objectName: "liveTailText"
        visible: root.text !== ""
        width: root.width
        text: root.text
        size: 14
    }
    Text {
        id: statusLine
        objectName: "liveStatus"
        width: root.width
        text: root.status
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        opacity: pulse.value

        PulseFade {
            id: pulse
            objectName: "livePulse"
            target: statusLine
            // An empty line has nothing to pulse: it would only draw frames.
            running: root.status !== "" && Motion.enabled && Motion.seen(statusLine.visible, statusLine.Window.visibility)
            to: 0.4
        }
    }
}
