import QtQuick
import Didid

// One row of a file's diff: a hunk header, or a line with its old and new numbers, its
// sign and its text, on one line at full width over the tint of its kind. The text comes
// from files: plain text, never wrapped.
Rectangle {
    id: row
    // The row's roles of the document's line list.
    required property string kind
    required property string oldNumber
    required property string newNumber
    required property string sign
    required property string text
    property font mono
    // Inside the CEO's selection of rows.
    property bool picked: false

    readonly property bool hunk: kind === "hunk"
    readonly property color ink: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(ink.r, ink.g, ink.b, 0.45)
    readonly property color tint: kind === "added" ? DiffTint.added : kind === "removed" ? DiffTint.removed : "transparent"

    height: hunk ? 24 : 18
    color: hunk ? Qt.rgba(ink.r, ink.g, ink.b, 0.04)
                : (kind === "added" || kind === "removed") ? Qt.rgba(tint.r, tint.g, tint.b, 0.14) : "transparent"

    Rectangle {
        anchors.fill: parent
        visible: row.picked
        color: ThemePalette.selection
        opacity: 0.5
    }
    Text {
        objectName: "diffHunkHeader"
        visible: row.hunk
        x: 104
        anchors.verticalCenter: parent.verticalCenter
        text: row.hunk ? row.text : ""
        textFormat: Text.PlainText
        font.family: row.mono.family
        font.pixelSize: 11
        color: ThemePalette.secondary
    }
    Text {
        objectName: "diffOldNumber"
        visible: !row.hunk
        width: 44
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.oldNumber
        textFormat: Text.PlainText
        font: row.mono
        color: row.tertiary
    }
    Text {
        objectName: "diffNewNumber"
        visible: !row.hunk
        x: 44
        width: 44
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.newNumber
        textFormat: Text.PlainText
        font: row.mono
        color: row.tertiary
    }
    Text {
        objectName: "diffSign"
        visible: !row.hunk
        x: 94
        width: 16
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: row.sign
        textFormat: Text.PlainText
        font: row.mono
        color: row.kind === "added" || row.kind === "removed" ? row.tint : ThemePalette.secondary
    }
    Text {
        objectName: "diffLineText"
        visible: !row.hunk
        x: 110
        anchors.verticalCenter: parent.verticalCenter
        text: row.hunk ? "" : row.text
        textFormat: Text.PlainText
        font.family: row.mono.family
        font.pixelSize: row.mono.pixelSize
        font.italic: row.kind === "meta"
        color: row.kind === "meta" ? ThemePalette.secondary : row.ink
    }
}
