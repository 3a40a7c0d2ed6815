import QtQuick
import Didid

// The title row at the top of a card or page: title (and subtitle), then the trailing
// view pushed to the trailing edge, aligned on the title's first baseline.
Item {
    id: root
    property string title
    property string subtitle
    property Component trailing
    property var spacePalette: ThemePalette.current
    implicitHeight: column.implicitHeight + 24 + 14
    implicitWidth: column.implicitWidth + 56

    Column {
        id: column
        x: 28
        y: 24
        spacing: 3
        width: Math.max(0, root.width - 56 - trailingLoader.width - 8)
        Text {
            id: titleText
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            elide: Text.ElideRight
            color: root.spacePalette.primary
            font: Tokens.cardTitle
        }
        Text {
            textFormat: Text.PlainText
            visible: root.subtitle.length > 0
            width: parent.width
            text: root.subtitle
            wrapMode: Text.Wrap
            color: root.spacePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: 13
        }
    }
    Loader {
        id: trailingLoader
        sourceComponent: root.trailing
        x: root.width - 28 - width
        // First-baseline alignment with the title.
        y: item ? column.y + titleText.baselineOffset - (item.baselineOffset > 0 ? item.baselineOffset : item.height * 0.7) : 0
    }
}
