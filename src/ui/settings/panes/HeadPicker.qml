import QtQuick
import QtQuick.Controls
import Didid

// The choice of a department's head: "No head", then every employee of the workspace.
SettingsButton {
    id: root
    // The pane's list of {choiceId, name}, and the name of the head chosen now.
    property var choices: null
    property string selectedName: "No head"
    signal choose(string employeeId)

    text: selectedName + "  \u25be"
    onClicked: root.openMenu(root, 0, root.height + 4)

    // Made when it opens and gone when it closes: a chart or list of many rows would
    // otherwise make every row's entries before anything shows.
    property PlainMenu menu: null
    function openMenu(...at) {
        if (!root.menu) root.menu = menuComponent.createObject(root)
        root.menu.popup(...at)
    }
    Component {
        id: menuComponent
        PlainMenu {
            id: menu
            onClosed: menu.destroy()
            PlainMenuItem { objectName: "headChoiceNone"; text: "No head"; onTriggered: root.choose("") }
            PlainMenuSeparator { visible: root.choices && root.choices.count > 0; height: visible ? implicitHeight : 0 }
            Repeater {
                model: root.choices
                PlainMenuItem {
                    required property string choiceId
                    required property string name
                    objectName: "headChoice"
                    property string employeeId: choiceId
                    text: name
                    onTriggered: root.choose(choiceId)
                }
            }
        }
    }
}
