import QtQuick
import Didid

// "+n" and "−n" of a file, each only when above zero.
Row {
    id: root
    property int additions: 0
    property int deletions: 0
    spacing: 4
    Text {
        visible: root.additions > 0
        text: "+" + root.additions
        textFormat: Text.PlainText
        font.family: Tokens.monoFamily
        font.pixelSize: 11
        color: DiffTint.added
    }
    Text {
        visible: root.deletions > 0
        text: "\u2212" + root.deletions
        textFormat: Text.PlainText
        font.family: Tokens.monoFamily
        font.pixelSize: 11
        color: DiffTint.removed
    }
}
