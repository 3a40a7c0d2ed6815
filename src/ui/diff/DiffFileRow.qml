import QtQuick
import QtQuick.Controls
import Didid

// One file of a diff's file list: the change letter, the path (middle cut) and the line
// counts, or "bin" for a binary file. Paths come from git: plain text.
HoverRow {
    id: row
    objectName: "diffFileRow"
    // The row's roles of the document's file list.
    required property string fileId
    required property string letter
    required property string changeWord
    required property string displayPath
    required property bool binary
    required property int additions
    required property int deletions
    signal picked()

    readonly property color ink: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(ink.r, ink.g, ink.b, 0.45)
    implicitHeight: 28

    PlainTip.visible: hovering && !letterHover.hovered && displayPath.length > 0
    PlainTip.delay: 600
    PlainTip.text: displayPath

    Item {
        width: row.width
        height: row.height

        Text {
            id: letterText
            objectName: "diffFileLetter"
            x: 8
            width: 12
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: row.letter
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: row.tertiary
            HoverHandler { id: letterHover }
            PlainTip.visible: letterHover.hovered
            PlainTip.delay: 600
            PlainTip.text: row.changeWord
        }
        Text {
            objectName: "diffFilePath"
            x: letterText.x + letterText.width + 7
            width: Math.max(0, counts.x - 4 - x)
            anchors.verticalCenter: parent.verticalCenter
            text: row.displayPath
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: row.ink
        }
        Row {
            id: counts
            objectName: "diffFileCounts"
            x: parent.width - 8 - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "diffFileBinary"
                visible: row.binary
                text: "bin"
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: row.tertiary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "diffFileAdded"
                visible: !row.binary && row.additions >= 1
                text: "+" + row.additions
                font.family: Tokens.monoFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: DiffTint.added
            }
            Text {
                textFormat: Text.PlainText
                objectName: "diffFileRemoved"
                visible: !row.binary && row.deletions >= 1
                text: "\u2212" + row.deletions
                font.family: Tokens.monoFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: DiffTint.removed
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: row.picked()
        }
    }
}
