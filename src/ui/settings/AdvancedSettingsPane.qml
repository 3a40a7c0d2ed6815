import QtQuick
import Didid

// Facts needed rarely: the office MCP server, where the data lies, the tour again, the
// version.
Column {
    id: pane
    objectName: "advancedPane"
    spacing: 34
    AdvancedSettingsModel { id: advanced }

    SettingsPaneHeader { title: "Advanced"; width: pane.width }

    SettingsGroup {
        title: "Office server"
        width: pane.width
        footer: "Employees reach the office (messages, tasks, memory) through a local MCP server that only accepts connections from this computer."
        SettingRow {
            label: "MCP server"
            caption: advanced.mcpCaption
            SettingsButton {
                objectName: "copyAddress"
                visible: advanced.hasPort
                text: "Copy address"
                onClicked: advanced.copyAddress()
            }
        }
    }

    SettingsGroup {
        title: "Storage"
        width: pane.width
        SettingRow {
            label: "Database"
            detail: PathText { path: advanced.databasePath; size: 12 }
            SettingsButton { objectName: "revealDatabase"; text: "Show in file manager"; onClicked: advanced.revealDatabase() }
        }
        SettingRow {
            label: "App data"
            caption: "Logs, saved patches and attachments."
            detail: PathText { path: advanced.dataPath; size: 12 }
            SettingsButton { objectName: "revealData"; text: "Show in file manager"; onClicked: advanced.revealData() }
        }
    }

    SettingsGroup {
        title: "About"
        width: pane.width
        SettingRow {
            label: "Onboarding"
            caption: "Go through the tool checks and workspace setup again."
            SettingsButton { objectName: "startTour"; text: "Start again\u2026"; onClicked: advanced.startTour() }
        }
        SettingRow {
            label: "Version"
            SettingValue { text: "Didid " + advanced.version }
        }
    }
}
