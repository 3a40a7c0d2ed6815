import QtQuick
import QtQuick.Controls
import Didid

// The choice of a department's head: "No head", then every employee of the workspace.
SettingsButton {
    id: root
    property var choices: []
    property string selection: ""
    signal choose(string employeeId)

    readonly property string selectedName: {
        for (let i = 0; i < choices.length; ++i) if (choices[i].id === selection) return choices[i].name
        return "No head"
    }
    text: selectedName + "  \u25be"
    onClicked: menu.popup(root, 0, root.height + 4)

    PlainMenu {
        id: menu
        PlainMenuItem { objectName: "headChoiceNone"; text: "No head"; onTriggered: root.choose("") }
        PlainMenuSeparator { visible: root.choices.length > 0; height: visible ? implicitHeight : 0 }
        Repeater {
            model: root.choices
            PlainMenuItem {
                objectName: "headChoice"
                property string employeeId: modelData.id
                text: modelData.name
                onTriggered: root.choose(modelData.id)
            }
        }
    }
}
