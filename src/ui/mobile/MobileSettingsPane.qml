import QtQuick
import Didid

// The Mobile pane: the switch that lets phones connect, its status, the pairing card while
// the server listens, the paired phones, and what a phone needs away from home. Everything
// shown is the companion server's state through the model.
Column {
    id: pane
    objectName: "mobilePane"
    spacing: 34
    MobilePaneModel { id: mobile }
    readonly property alias model: mobile
    property string removingId
    property string removingName

    SettingsPaneHeader { title: "Mobile"; width: pane.width }

    SettingsGroup {
        width: pane.width
        footer: "Only phones you pair can connect, and everything between them and this computer is end-to-end encrypted."
        SettingRow {
            label: "Let your phone connect"
            caption: mobile.switchCaption
            SettingsToggle {
                objectName: "companionToggle"
                on: mobile.enabled
                enabled: mobile.available
                onToggled: (on) => mobile.setEnabled(on)
            }
        }
        SettingRow {
            objectName: "companionStatus"
            visible: mobile.enabled
            label: "Status"
            caption: mobile.statusText
        }
    }

    SettingsGroup {
        width: pane.width
        visible: mobile.showPairing
        title: "Pair a phone"
        PairingCard {
            width: parent ? parent.width : pane.width
            model: mobile
        }
    }

    SettingsGroup {
        width: pane.width
        visible: phoneRows.count > 0
        title: "Paired phones"
        Repeater {
            id: phoneRows
            model: mobile.phones
            // The row's own label and caption are plain text.
            delegate: SettingRow {
                objectName: "phoneRow"
                label: model.name
                caption: model.caption
                SettingsButton {
                    objectName: "removePhone"
                    text: "Remove…"
                    destructive: true
                    onClicked: {
                        pane.removingId = model.phoneId
                        pane.removingName = model.name
                        confirm.open()
                    }
                }
            }
        }
    }

    SettingsGroup {
        width: pane.width
        title: "Away from home"
        footer: "On your Wi-Fi the phone finds this computer by itself. Elsewhere it can reach it over a private network such as Tailscale; the QR code includes those addresses too."
        SettingRow {
            label: "Addresses"
            SettingValue { objectName: "addresses"; mono: true; text: mobile.addresses }
        }
        SettingRow {
            label: "This computer's key"
            caption: "Your phone shows the same fingerprint after pairing."
            SettingValue { objectName: "fingerprint"; mono: true; text: mobile.fingerprint }
        }
    }

    PaneConfirm {
        id: confirm
        objectName: "removePhoneConfirm"
        title: "Remove " + (pane.removingName !== "" ? pane.removingName : "this phone") + "?"
        message: "It disconnects right away and has to be paired again to reconnect."
        actionText: "Remove"
        onConfirmed: mobile.revoke(pane.removingId)
        onClosed: {
            pane.removingId = ""
            pane.removingName = ""
        }
    }
}
