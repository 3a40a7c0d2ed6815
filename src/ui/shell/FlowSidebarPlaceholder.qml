import QtQuick
import Didid

// The step list of a creation flow until that flow is built: it names the flow.
Item {
    id: flow
    property string title

    Column {
        x: 18
        y: 60
        width: parent.width - 36
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: flow.title
            font.family: Tokens.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: ThemePalette.onGlass
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: "Press Esc to close."
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: ThemePalette.onGlassSecondary
            wrapMode: Text.Wrap
        }
    }
}
