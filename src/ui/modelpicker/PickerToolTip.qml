import QtQuick
import QtQuick.Controls
import Didid

// A tooltip whose text is drawn as plain text: it may hold a model's stored name or a code
// the agent tool sent.
PlainToolTip {
    id: tip
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        color: ThemePalette.primary
    }
}
