import QtQuick
import Didid

// How the application tells the CEO: three switches the delivery of notices reads, and the
// desktop's own notification settings where it has them.
Column {
    id: pane
    objectName: "notificationsPane"
    spacing: 34
    NotificationsSettingsModel { id: notify }

    SettingsPaneHeader { title: "Notifications"; width: pane.width }

    SettingsGroup {
        width: pane.width
        footer: "Approvals and permission requests always reach your Inbox, whatever you choose here."
        SettingRow {
            label: "System notifications"
            caption: "Show a banner when something needs you while Didid is in the background."
            SettingsToggle { objectName: "systemToggle"; on: notify.system; onToggled: (on) => notify.system = on }
        }
        SettingRow {
            label: "Sound"
            caption: "Play a chime for approvals, questions and permission requests."
            SettingsToggle { objectName: "soundToggle"; on: notify.sound; onToggled: (on) => notify.sound = on }
        }
        SettingRow {
            label: "Reports and briefs"
            caption: "Notify you when an employee sends a report or the daily brief arrives."
            SettingsToggle { objectName: "reportsToggle"; on: notify.reports; onToggled: (on) => notify.reports = on }
        }
        SettingRow {
            visible: notify.canOpenDesktopSettings
            label: "Banners and Do Not Disturb"
            caption: "Set in your desktop's settings."
            SettingsButton {
                objectName: "openDesktopSettings"
                text: "Open Desktop Settings"
                onClicked: notify.openDesktopSettings()
            }
        }
    }
}
