import QtQuick
import QtQuick.Controls
import Didid

// Asks for the account's password before a secret is shown, copied or edited. Return
// checks it, Escape or Cancel says no; a wrong password keeps the sheet with a line saying
// so.
Rectangle {
    id: sheet
    objectName: "vaultPasswordSheet"
    required property var vault
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    color: Qt.rgba(0, 0, 0, 0.35)
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: field.forceActiveFocus() }
    Component.onCompleted: field.forceActiveFocus()

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 40)
        height: column.implicitHeight + 44
        radius: 14
        color: ThemePalette.current.windowBackground
        border.width: 1
        border.color: sheet.tint(0.1)
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 10
            Text {
                text: "Confirm it's you"
                font: Tokens.font(15, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                objectName: "vaultPasswordReason"
                width: parent.width
                wrapMode: Text.WordWrap
                text: sheet.vault.askReason
                textFormat: Text.PlainText
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
            PlainTextField {
                id: field
                objectName: "vaultPasswordField"
                width: parent.width
                echoMode: TextInput.Password
                placeholderText: "Password"
                enabled: !sheet.vault.checking
                font: Tokens.font(13)
                color: ThemePalette.primary
                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                Keys.onEscapePressed: sheet.vault.cancelOwner()
                onAccepted: {
                    sheet.vault.answerOwner(text)
                    text = ""
                }
            }
            Text {
                objectName: "vaultPasswordError"
                visible: sheet.vault.askError !== ""
                width: parent.width
                wrapMode: Text.WordWrap
                text: sheet.vault.askError
                textFormat: Text.PlainText
                font: Tokens.font(11.5)
                color: "orange"
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ProfileTextButton {
                    objectName: "vaultPasswordCancel"
                    text: "Cancel"
                    size: 12.5
                    onClicked: sheet.vault.cancelOwner()
                }
                ProfileFilledButton {
                    objectName: "vaultPasswordConfirm"
                    text: "Confirm"
                    enabled: !sheet.vault.checking && field.text !== ""
                    opacity: enabled ? 1 : 0.5
                    onClicked: {
                        sheet.vault.answerOwner(field.text)
                        field.text = ""
                    }
                }
            }
        }
    }
}
