import QtQuick
import Didid

// Whom a routine wakes: a person chip, a department's name with its symbol, or a name.
Item {
    id: root
    property string kind
    property string employeeId
    property string name
    property string symbol
    implicitWidth: kind === "person" ? chip.implicitWidth : label.implicitWidth
    implicitHeight: Math.max(15, kind === "person" ? chip.implicitHeight : label.implicitHeight)

    PersonChip {
        id: chip
        visible: root.kind === "person"
        anchors.verticalCenter: parent.verticalCenter
        employeeId: root.employeeId
        size: 15
    }
    Row {
        id: label
        visible: root.kind !== "person"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        SymbolIcon {
            visible: root.kind === "department" && root.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.symbol
            size: 11
            color: ThemePalette.secondary
        }
        Text {
            objectName: "routineTargetName"
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            font: Tokens.font(12, root.kind === "department" ? Font.Medium : Font.Normal)
            color: ThemePalette.secondary
        }
    }
}
