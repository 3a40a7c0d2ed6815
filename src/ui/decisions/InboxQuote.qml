import QtQuick
import Didid

// A labelled quotation: a thin bar beside the label over the quoted text.
Row {
    id: root
    property string label
    property string text
    spacing: 12
    readonly property color ink: ThemePalette.primary
    Rectangle {
        width: 2
        height: column.implicitHeight
        radius: 1
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.25)
    }
    Column {
        id: column
        width: root.width - 14
        spacing: 4
        Text {
            text: root.label
            textFormat: Text.PlainText
            color: ThemePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        TextEdit {
            width: parent.width
            text: root.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: root.ink
            font.family: Tokens.fontFamily
            font.pixelSize: 14
        }
    }
}
