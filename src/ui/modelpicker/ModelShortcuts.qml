import QtQuick
import Didid

// The picker's keys, drawing nothing: Ctrl+Alt+1 to 9 pick the current models in order,
// Ctrl+Alt+E cycles the effort, Ctrl+Alt+B switches fast mode. Bound only while `active`; a
// digit with no model still takes its key, so it never types into the composer.
Item {
    id: root
    required property ModelSettings settings
    property bool active: true
    width: 0
    height: 0
    opacity: 0

    Repeater {
        model: 9
        delegate: Item {
            required property int index
            Shortcut {
                sequence: "Ctrl+Alt+" + (index + 1)
                enabled: root.active
                onActivated: if (index < root.settings.currentCount) root.settings.selectCurrent(index + 1)
            }
        }
    }
    Shortcut {
        sequence: "Ctrl+Alt+E"
        enabled: root.active
        onActivated: root.settings.cycleEffort()
    }
    Shortcut {
        sequence: "Ctrl+Alt+B"
        enabled: root.active
        onActivated: root.settings.toggleFast()
    }
}
