import QtQuick
import QtQuick.Controls
import Didid

// The application's runtime limits, each changed through the engine as it is set.
Column {
    id: pane
    objectName: "agentsPane"
    spacing: 34
    AgentsSettingsModel { id: agents }
    readonly property AgentsSettingsModel model: agents

    SettingsPaneHeader { title: "Agents"; width: pane.width }

    SettingsGroup {
        title: "Capacity"
        width: pane.width
        SettingRow {
            label: "Concurrent agents"
            caption: "How many employees can work through office messages at once. Your own chats never wait."
            SettingsStepper {
                objectName: "concurrentStepper"
                value: agents.maxConcurrentAgents
                enabled: !agents.busy
                onStepped: (by) => agents.stepConcurrent(by)
            }
        }
        SettingRow {
            label: "Keep idle processes for"
            caption: "Divozo Code stays running this long after a reply, so follow-ups start instantly."
            SettingsPicker {
                objectName: "idlePicker"
                choices: agents.idleChoices
                index: agents.idleIndex
                enabled: !agents.busy
                onChosen: (i) => agents.chooseIdle(i)
            }
        }
        SettingRow {
            label: "Idle processes at most"
            caption: "When there are more, the ones used longest ago are closed first."
            SettingsStepper {
                objectName: "warmStepper"
                value: agents.maxWarmProcesses
                enabled: !agents.busy
                onStepped: (by) => agents.stepWarmProcesses(by)
            }
        }
    }

    SettingsGroup {
        title: "Recovery"
        width: pane.width
        SettingRow {
            label: "Resume after a crash"
            caption: "If Didid quits mid-task, employees pick up where they left off the next time it opens."
            SettingsToggle {
                objectName: "resumeToggle"
                on: agents.autoResumeAfterCrash
                enabled: !agents.busy
                onToggled: (on) => agents.setAutoResume(on)
            }
        }
        SettingRow {
            label: "Pick up stalled work"
            caption: "When a task in progress goes quiet, remind its owner to carry on."
            SettingsPicker {
                objectName: "stallPicker"
                choices: agents.stallChoices
                index: agents.stallIndex
                enabled: !agents.busy
                onChosen: (i) => agents.chooseStall(i)
            }
        }
    }

    SettingsGroup {
        title: "Divozo Code"
        width: pane.width
        SettingRow {
            label: "Settings files"
            caption: "Which DIVOZO.md, permission and hook files agents load. Including your user settings can carry personal config into employees."
            SettingsPicker {
                objectName: "sourcesPicker"
                choices: agents.sourceChoices
                index: agents.sourceIndex
                enabled: !agents.busy
                onChosen: (i) => agents.chooseSources(i)
            }
        }
        SettingRow {
            label: "Tool output kept"
            caption: "Longer tool results are cut to this many characters in the activity log."
            CommitTextField {
                objectName: "toolOutputField"
                width: 96
                horizontalAlignment: TextInput.AlignRight
                value: agents.toolOutputText
                onCommit: (t) => agents.commitToolOutput(t)
            }
        }
    }

    SettingsButton {
        objectName: "restoreDefaults"
        text: "Restore defaults"
        enabled: agents.canRestore && !agents.busy
        onClicked: agents.restoreDefaults()
    }
}
