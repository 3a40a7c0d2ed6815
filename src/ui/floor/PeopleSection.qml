import QtQuick
import Didid

// The People section: its title with the number of employees and the "Hire" button,
// then one card per employee in columns at least 230 wide.
Column {
    id: root
    required property FloorModel floor
    // The least width of a card: the columns are as many as fit.
    readonly property int cardMinimum: 230
    spacing: 10

    Item {
        width: root.width
        height: 26
        FloorSectionTitle {
            anchors.verticalCenter: parent.verticalCenter
            title: "People"
            count: root.floor.cards.count
        }
        FloorTextButton {
            objectName: "floorHire"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Hire"
            help: "Hire someone new"
            onClicked: root.floor.hire()
        }
    }

    Grid {
        id: grid
        objectName: "floorCards"
        columns: Math.max(1, Math.floor((root.width + 12) / (root.cardMinimum + 12)))
        columnSpacing: 12
        rowSpacing: 12
        readonly property real cellWidth: Math.max(0, (root.width - (columns - 1) * 12) / columns)
        Repeater {
            model: root.floor.cards
            delegate: EmployeeCard {
                floor: root.floor
                width: grid.cellWidth
            }
        }
    }
}
