import QtQuick
import Didid

// The value as a plain integer (with its suffix) beside a small stepper; `stepped` asks for
// a change of ±1 step, which the owner keeps inside its range.
Row {
    id: root
    property int value
    property string suffix
    signal stepped(int by)
    spacing: 8

    Text {
        objectName: "stepperValue"
        anchors.verticalCenter: parent.verticalCenter
        text: root.value + (root.suffix.length > 0 ? " " + root.suffix : "")
        textFormat: Text.PlainText
        font: Qt.font({family: Tokens.fontFamily, pixelSize: 13, features: {"tnum": 1}})
        color: ThemePalette.primary
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 28
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
        opacity: root.enabled ? 1 : 0.45
        Column {
            anchors.fill: parent
            Repeater {
                model: [1, -1]
                delegate: Item {
                    required property int modelData
                    objectName: modelData > 0 ? "stepUp" : "stepDown"
                    width: 22
                    height: 14
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 5
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                       area.pressed ? 0.1 : area.containsMouse ? 0.05 : 0)
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: parent.modelData > 0 ? "chevron.up" : "chevron.down"
                        size: 10
                        color: ThemePalette.primary
                    }
                    MouseArea {
                        id: area
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: if (root.enabled) root.stepped(parent.modelData)
                    }
                }
            }
        }
    }
}
