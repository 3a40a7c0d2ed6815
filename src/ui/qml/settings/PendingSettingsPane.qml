import QtQuick
import Didid

// A section whose pane is still to come.
Column {
    id: pane
    objectName: "pendingPane"
    property string title
    spacing: 34
    SettingsPaneHeader { title: pane.title; width: pane.width }
    SettingsGroup {
        width: pane.width
        SettingsNote { text: "Not here yet. This part of the settings comes in a later version of Didid." }
    }
}
