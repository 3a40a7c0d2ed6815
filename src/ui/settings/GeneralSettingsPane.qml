import QtQuick
import QtQuick.Controls
import Didid

// The workspace folder for the next start and the command-line tools Didid uses.
Column {
    id: pane
    objectName: "generalPane"
    spacing: 34
    GeneralSettingsModel { id: general }
    readonly property GeneralSettingsModel model: general

    SettingsPaneHeader { title: "General"; width: pane.width }

    SettingsGroup {
        width: pane.width
        SettingRow {
            label: "Workspace folder"
            caption: "Each workspace keeps its employees' files, notes and memory in a folder here. Projects stay wherever their own folders are."
            detail: Column {
                width: parent ? parent.width : 0
                spacing: 0
                topPadding: 2
                PathText { path: general.workspaceFolder; size: 12 }
                Text {
                    objectName: "workspaceRootNote"
                    visible: text !== ""
                    width: parent.width
                    topPadding: 4
                    text: general.rootNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
                Row {
                    visible: general.restartPending
                    spacing: 6
                    topPadding: 4
                    Text {
                        objectName: "pendingMove"
                        text: general.pendingText
                        textFormat: Text.PlainText
                        font: Tokens.font(12.5)
                        color: "#ff9f0a"
                    }
                    SettingLinks {
                        objectName: "undoMove"
                        topPadding: 0
                        titles: ["Undo"]
                        onActivated: general.undoFolder()
                    }
                }
            }
            Row {
                spacing: 8
                SettingsButton { objectName: "revealFolder"; text: "Show in file manager"; onClicked: general.revealFolder() }
                SettingsButton { objectName: "changeFolder"; text: "Change\u2026"; onClicked: general.changeFolder() }
            }
        }
    }

    SettingsGroup {
        title: "Command-line tools"
        footer: "Didid finds these on your login shell's PATH. Choose a file to use a different copy."
        width: pane.width
        trailing: SettingsButton {
            objectName: "detectTools"
            text: general.detecting ? "Detecting\u2026" : "Detect again"
            enabled: !general.detecting
            onClicked: general.detect()
        }
        Repeater {
            model: general.tools
            delegate: SettingRow {
                id: toolRow
                required property string toolKey
                required property string toolLabel
                required property string toolPath
                required property string toolMissing
                required property bool toolRequired
                required property string toolDetail
                required property bool toolCustom
                objectName: "tool_" + toolKey
                width: pane.width
                label: toolLabel
                detail: Column {
                    width: parent ? parent.width : 0
                    spacing: 2
                    PathText { visible: toolRow.toolPath.length > 0; path: toolRow.toolPath; size: 12 }
                    Text {
                        visible: toolRow.toolPath.length === 0
                        text: toolRow.toolMissing
                        textFormat: Text.PlainText
                        font: Tokens.font(12.5)
                        color: toolRow.toolRequired ? Qt.rgba(1.0, 0.45, 0.42, 1) : ThemePalette.secondary
                    }
                    Text {
                        visible: toolRow.toolDetail.length > 0
                        width: parent.width
                        text: toolRow.toolDetail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.font(12.5)
                        color: ThemePalette.secondary
                    }
                }
                Row {
                    spacing: 8
                    SettingsButton {
                        visible: toolRow.toolCustom
                        text: "Reset"
                        PlainTip.visible: hovered
                        PlainTip.text: "Go back to the copy on your PATH"
                        PlainTip.delay: 600
                        onClicked: general.resetTool(toolRow.toolKey)
                    }
                    SettingsButton { objectName: "chooseTool"; text: "Choose\u2026"; onClicked: general.chooseTool(toolRow.toolKey) }
                }
            }
        }
    }
}
