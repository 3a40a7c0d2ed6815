import QtQuick
import Didid

// The pairing window: the QR code of the pairing link, the instructions, the six-digit code
// and its countdown, and "New code". While it shows, the model keeps a live window and
// ticks once a second.
Item {
    id: card
    property MobilePaneModel model
    implicitHeight: row.height + 32
    // Made hidden (the group before the link is on, a pane not on screen), it waits to show.
    Component.onCompleted: model.pairingShown = visible
    Component.onDestruction: if (model) model.pairingShown = false
    onVisibleChanged: if (model) model.pairingShown = visible

    Row {
        id: row
        y: 16
        width: card.width
        spacing: 28
        QrCodeView {
            visible: card.model.hasWindow && card.model.pairingLink !== ""
            width: 156
            height: 156
            text: card.model.pairingLink
        }
        Column {
            width: row.width - (card.model.hasWindow && card.model.pairingLink !== "" ? 156 + 28 : 0)
            spacing: 12
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                text: card.model.instructions
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
            TextEdit {
                objectName: "pairingCode"
                visible: card.model.hasWindow
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                text: card.model.code
                font.family: Tokens.monoFamily
                font.pixelSize: 30
                font.weight: Font.Medium
                font.letterSpacing: 2
                color: ThemePalette.primary
                selectionColor: ThemePalette.selection
            }
            Row {
                visible: card.model.hasWindow
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "pairingCountdown"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Expires in " + card.model.countdown
                    font.family: Tokens.monoFamily
                    font.pixelSize: Math.round(12.5)
                    color: ThemePalette.secondary
                }
                SettingsButton {
                    objectName: "newCode"
                    text: "New code"
                    onClicked: card.model.newCode()
                }
            }
        }
    }
}
