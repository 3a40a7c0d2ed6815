import QtQuick
import QtQuick.Controls
import Didid

// The tool-integration service's key, pasted and checked, or installed with its kind and
// the workspace's active apps. The apps centre keeps the key; the pane only holds the
// typing, which a refusal leaves in place.
Column {
    id: pane
    objectName: "appsPane"
    spacing: 34
    AppsSettingsModel { id: apps }

    SettingsPaneHeader { title: "Apps"; width: pane.width }

    SettingsGroup {
        width: pane.width
        footer: "The key stays in your keyring and employees never see it; they ask Didid, and Didid calls Composio for them. Every app starts off for everyone until you turn it on for someone, and anything that sends, posts, changes or deletes asks you first unless the employee is Trusted."

        SettingRow {
            objectName: "appsKeyEntry"
            visible: !apps.installed
            label: "Composio API key"
            caption: apps.keyCaption
            detail: Column {
                width: parent ? parent.width : 0
                spacing: 6
                Text {
                    objectName: "appsKeyError"
                    visible: apps.error.length > 0
                    width: parent.width
                    text: apps.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(12.5)
                    color: Qt.rgba(1.0, 0.45, 0.42, 1)
                }
                SettingLinks {
                    objectName: "appsKeyLinks"
                    titles: ["Get a Connect key", "Composio dashboard"]
                    onActivated: (i) => i === 0 ? apps.openConnectPage() : apps.openDashboard()
                }
            }
            Row {
                spacing: 8
                PlainTextField {
                    id: keyField
                    objectName: "appsKeyField"
                    // Narrower in a narrow pane, with the Save button beside it.
                    width: Math.max(120, Math.min(220, pane.width - keySave.width - 8))
                    implicitHeight: 28
                    anchors.verticalCenter: parent.verticalCenter
                    echoMode: TextInput.Password
                    enabled: !apps.checking
                    text: apps.key
                    onTextEdited: apps.key = text
                    onAccepted: apps.save()
                    selectByMouse: true
                    leftPadding: 9
                    rightPadding: 9
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                    placeholderText: ""
                    opacity: enabled ? 1 : 0.6
                    background: Rectangle {
                        radius: 7
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
                        border.width: 1
                        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
                    }
                    FieldPlaceholder { text: "Paste your key" }
                }
                SettingsButton {
                    id: keySave
                    objectName: "appsKeySave"
                    anchors.verticalCenter: parent.verticalCenter
                    text: apps.saveTitle
                    enabled: apps.canSave
                    onClicked: apps.save()
                }
            }
        }

        SettingRow {
            objectName: "appsKeyInstalled"
            visible: apps.installed
            label: "Composio API key"
            caption: apps.kindCaption
            SettingsButton {
                objectName: "appsRemoveKey"
                text: "Remove key"
                destructive: true
                PlainTip.visible: hovered
                PlainTip.delay: 600
                PlainTip.text: "Employees lose access to every app until you add a key again. Connections are kept."
                onClicked: apps.removeKey()
            }
        }
        SettingRow {
            objectName: "appsActive"
            visible: apps.installed
            label: "Connected in this workspace"
            caption: apps.activeCaption
            SettingsButton {
                objectName: "appsOpenApps"
                text: "Open Apps"
                onClicked: apps.openApps()
            }
        }
    }

    SettingsNote {
        objectName: "appsKeyringNote"
        visible: apps.keyringNote.length > 0
        width: pane.width
        topPadding: 0
        text: apps.keyringNote
    }
}
