import QtQuick
import QtQuick.Controls
import Didid

// The model pill's picker: the current models, the chosen model's thinking levels, and
// fast mode where the model has it. It stays open; each choice goes out at once.
Column {
    id: picker
    property BrainPillModel brain
    signal modelChosen(string model)
    signal effortChosen(string effort)
    signal fastChosen(bool on)

    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    function tint(a) { return Qt.rgba(primary.r, primary.g, primary.b, a) }

    width: 300 - 28
    spacing: 14

    Column {
        width: parent.width
        spacing: 2
        Repeater {
            model: picker.brain ? picker.brain.models : []
            delegate: Item {
                id: modelRow
                required property var modelData
                objectName: "brainModel-" + modelData.id
                width: picker.width
                height: 38
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: picker.tint(modelRow.modelData.selected ? 0.07 : 0)
                }
                Row {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: modelRow.modelData.selected ? "largecircle.fill.circle" : "circle"
                        size: 12
                        color: modelRow.modelData.selected ? picker.primary : picker.tertiary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: modelRow.modelData.name
                            textFormat: Text.PlainText
                            font: Tokens.font(13, modelRow.modelData.selected ? Font.DemiBold : Font.Normal)
                            color: picker.primary
                        }
                        Text {
                            text: modelRow.modelData.note
                            textFormat: Text.PlainText
                            font: Tokens.font(11)
                            color: ThemePalette.secondary
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.modelChosen(modelRow.modelData.id)
                }
            }
        }
    }

    Column {
        objectName: "brainThinking"
        visible: picker.brain !== null && picker.brain.hasThinking
        width: parent.width
        spacing: 7
        Item {
            width: parent.width
            height: thinking.implicitHeight
            Text {
                id: thinking
                text: "Thinking"
                font: Tokens.font(11.5, Font.Medium)
                color: ThemePalette.secondary
            }
            Text {
                objectName: "brainBlurb"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - thinking.implicitWidth - 8)
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                text: picker.brain ? picker.brain.blurb : ""
                textFormat: Text.PlainText
                font: Tokens.font(11)
                color: picker.tertiary
            }
        }
        Row {
            id: levelRow
            width: parent.width
            spacing: 4
            readonly property int count: picker.brain ? picker.brain.levels.length : 0
            Repeater {
                model: picker.brain ? picker.brain.levels : []
                delegate: Item {
                    id: level
                    required property var modelData
                    objectName: "brainLevel-" + modelData.id
                    readonly property bool selected: modelData.selected
                    width: (levelRow.width - levelRow.spacing * (levelRow.count - 1)) / Math.max(1, levelRow.count)
                    height: 26
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: picker.tint(level.selected ? 0.12 : 0.04)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: level.modelData.label
                        font: Tokens.font(11, level.selected ? Font.DemiBold : Font.Medium)
                        color: level.selected ? picker.primary : ThemePalette.secondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.effortChosen(level.modelData.id)
                    }
                }
            }
        }
    }

    Item {
        objectName: "brainFast"
        visible: picker.brain !== null && picker.brain.fastOffered
        width: parent.width
        height: Math.max(fastTexts.implicitHeight, fastSwitch.implicitHeight)
        Column {
            id: fastTexts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                text: "Fast mode"
                font: Tokens.font(12.5, Font.Medium)
                color: picker.primary
            }
            Text {
                text: "Quicker replies; costs more per token"
                font: Tokens.font(11)
                color: ThemePalette.secondary
            }
        }
        PickerSwitch {
            id: fastSwitch
            objectName: "brainFastSwitch"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: picker.brain !== null && picker.brain.fast
            onToggled: picker.fastChosen(checked)
        }
    }
}
