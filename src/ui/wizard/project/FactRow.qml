import QtQuick
import Didid

// One fact of a folder: a green check when present, a dashed circle when not.
Item {
    id: row
    property bool on: false
    property string title
    property string detail
    implicitHeight: column.implicitHeight + 22
    implicitWidth: 300

    SymbolIcon {
        id: icon
        x: 0
        y: 11
        width: 16
        symbol: row.on ? "checkmark.circle.fill" : "circle.dashed"
        size: 13
        font.weight: Font.DemiBold
        color: row.on ? Qt.rgba(0.36, 0.75, 0.5, 1) : ThemePalette.secondary
    }
    Column {
        id: column
        x: icon.width + 12
        y: 11
        width: row.width - x
        spacing: 2
        Text {
            objectName: "factTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemePalette.primary
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "factDetail"
            width: parent.width
            text: row.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: ThemePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: 12
        }
    }
}
