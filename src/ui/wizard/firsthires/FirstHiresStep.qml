import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The team step of the workspace wizard: where the proposed team comes from, one model for
// everybody, a change of preset, and the outline of the chief and the first hires. Every
// edit goes through `team`, which writes the wizard's draft and nothing else.
Item {
    id: stepView
    property FirstHiresModel team

    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    function tint(a) { return Qt.rgba(primary.r, primary.g, primary.b, a) }

    implicitWidth: 640
    implicitHeight: layout.implicitHeight
    Component.onCompleted: if (team) team.seed()

    Column {
        id: layout
        width: stepView.width
        spacing: 16

        // ---- Header: the pills beside the title, or under it once the title would have
        // less than 280 points, the second pill on a line of its own when both do not fit.
        Item {
            id: head
            readonly property real pillsWidth: everyone.width + 14 + change.width
            readonly property bool stacked: stepView.width - pillsWidth - 26 < 280
            readonly property bool pillsWrap: stacked && pillsWidth > width
            width: stepView.width
            // From sizes alone: the pills' places follow from this height.
            height: stacked ? titleBlock.height + 12 + (pillsWrap ? 68 : 30) : Math.max(titleBlock.height, 30)

            Column {
                id: titleBlock
                width: head.stacked ? head.width : head.width - head.pillsWidth - 26
                y: head.stacked ? 0 : (head.height - height) / 2
                spacing: 3

                Row {
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        objectName: "teamTitleLead"
                        text: stepView.team ? stepView.team.titleLead : ""
                        font: {
                            const f = Tokens.font(10.5, Font.DemiBold)
                            f.letterSpacing = 0.8
                            return f
                        }
                        color: ThemePalette.secondary
                    }
                    Text {
                        objectName: "teamPresetName"
                        visible: text.length > 0
                        text: stepView.team && stepView.team.presetName.length > 0 ? "\u00B7 " + stepView.team.presetName : ""
                        textFormat: Text.PlainText
                        font: Tokens.font(10.5, Font.DemiBold)
                        color: stepView.tertiary
                    }
                    Text {
                        id: count
                        textFormat: Text.PlainText
                        objectName: "teamCount"
                        // The digits roll up or down to the new count.
                        property real rolled: stepView.team ? stepView.team.headcount : 1
                        Behavior on rolled { SpringMotion { response: 0.35; damping: 0.8 } }
                        text: "\u00B7 " + (stepView.team ? stepView.team.countText(Math.round(rolled)) : "")
                        font: Tokens.font(10.5, Font.DemiBold)
                        color: stepView.tertiary
                    }
                }
                Text {
                    objectName: "teamSubtitle"
                    width: parent.width
                    text: stepView.team ? stepView.team.subtitle : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Tokens.font(13)
                    color: Qt.rgba(stepView.primary.r, stepView.primary.g, stepView.primary.b, 0.85)
                }
            }

            // Everyone's model at once.
            Item {
                id: everyone
                objectName: "everyonePill"
                x: head.stacked ? 0 : head.width - head.pillsWidth
                y: head.stacked ? titleBlock.height + 12 : (head.height - height) / 2
                width: everyoneRow.implicitWidth + 24
                height: 30
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: stepView.tint(0.07)
                }
                Row {
                    id: everyoneRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "cpu"
                        size: 10.5
                        font.weight: Font.Medium
                        color: ThemePalette.secondary
                    }
                    Text {
                        objectName: "everyoneLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: stepView.team ? stepView.team.everyoneLabel : ""
                        textFormat: Text.PlainText
                        font: Tokens.font(12, Font.Medium)
                        color: stepView.primary
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.down"
                        size: 8.5
                        font.weight: Font.Bold
                        color: stepView.tertiary
                    }
                }
                MouseArea {
                    id: everyoneArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: everyoneMenu.popup(everyone, 0, everyone.height + 4)
                }
                PickerToolTip {
                    visible: everyoneArea.containsMouse && !everyoneMenu.visible
                    text: "Set everyone's model at once"
                    delay: 600
                }
                PlainMenu {
                    id: everyoneMenu
                    objectName: "everyoneMenu"
                    Repeater {
                        model: stepView.team ? stepView.team.everyoneChoices : []
                        delegate: PlainMenuItem {
                            required property var modelData
                            objectName: "everyone-" + modelData.modelId
                            text: modelData.text
                            onTriggered: stepView.team.setEveryone(modelData.modelId)
                        }
                    }
                }
            }

            // Another preset.
            Item {
                id: change
                objectName: "changeTeam"
                x: head.pillsWrap ? 0 : everyone.x + everyone.width + 14
                y: head.pillsWrap ? everyone.y + everyone.height + 8 : everyone.y
                width: changeRow.implicitWidth + 24
                height: 30
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: stepView.tint(0.07)
                }
                Row {
                    id: changeRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Change team"
                        font: Tokens.font(12, Font.Medium)
                        color: stepView.primary
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.down"
                        size: 8.5
                        font.weight: Font.Bold
                        color: stepView.tertiary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: stepView.team.teamsOpen = !stepView.team.teamsOpen
                }
                PlainPopup {
                    id: teams
                    objectName: "teamsPopover"
                    x: change.width - 340
                    y: change.height + 6
                    width: 340
                    padding: 0
                    visible: stepView.team !== null && stepView.team.teamsOpen
                    focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    onClosed: if (stepView.team) stepView.team.teamsOpen = false
                    background: Rectangle {
                        radius: 12
                        color: ThemePalette.current.windowBackground
                        border.color: stepView.tint(0.12)
                    }
                    contentItem: TeamMenu {
                        current: stepView.team ? stepView.team.teamSource : ""
                        suggested: stepView.team ? stepView.team.suggestedPreset : ""
                        onPick: (presetId) => {
                            stepView.team.teamsOpen = false
                            stepView.team.use(presetId)
                        }
                    }
                }
            }
        }

        // ---- Roster
        Column {
            width: stepView.width
            spacing: 10

            Rectangle {
                objectName: "teamRoster"
                width: parent.width
                height: outline.contentHeight + 12
                radius: 14
                color: stepView.tint(0.03)
                border.width: 1
                border.color: stepView.tint(0.07)
                Behavior on height {
                    enabled: Motion.enabled
                    SpringMotion { response: 0.42; damping: 0.86 }
                }

                ListView {
                    id: outline
                    objectName: "teamOutline"
                    x: 6
                    y: 6
                    width: parent.width - 12
                    height: contentHeight
                    interactive: false
                    // Every line made at once: the outline is short and its height is its content's.
                    cacheBuffer: 100000
                    model: stepView.team ? stepView.team.rows : null
                    move: Transition { SpringMotion { property: "y"; response: 0.42; damping: 0.86 } }
                    moveDisplaced: Transition { SpringMotion { property: "y"; response: 0.42; damping: 0.86 } }
                    displaced: Transition { SpringMotion { property: "y"; response: 0.42; damping: 0.86 } }

                    delegate: Item {
                        id: slot
                        required property var model
                        required property int index
                        readonly property string kind: model.kind
                        objectName: "teamRow-" + model.key
                        width: outline.width
                        height: loader.item ? loader.item.height : 0

                        // A person's line slides in from above and fades; a leaving one fades
                        // and shrinks towards its leading edge. Chief and add rows just move.
                        ListView.onAdd: if (slot.kind === "person" && Motion.enabled) enter.start()
                        ListView.onRemove: if (slot.kind === "person" && Motion.enabled) leave.start()
                        SequentialAnimation {
                            id: enter
                            PropertyAction { target: slot; property: "opacity"; value: 0 }
                            ParallelAnimation {
                                SpringMotion { target: slot; property: "opacity"; to: 1; response: 0.45; damping: 0.82 }
                                SpringMotion { target: translate; property: "y"; from: -10; to: 0; response: 0.45; damping: 0.82 }
                            }
                        }
                        SequentialAnimation {
                            id: leave
                            PropertyAction { target: slot; property: "ListView.delayRemove"; value: true }
                            ParallelAnimation {
                                SpringMotion { target: slot; property: "opacity"; to: 0; response: 0.45; damping: 0.85 }
                                SpringMotion { target: shrink; property: "xScale"; to: 0.98; response: 0.45; damping: 0.85 }
                                SpringMotion { target: shrink; property: "yScale"; to: 0.98; response: 0.45; damping: 0.85 }
                            }
                            PropertyAction { target: slot; property: "ListView.delayRemove"; value: false }
                        }
                        transform: [
                            Translate { id: translate },
                            Scale { id: shrink; origin.x: 0; origin.y: slot.height / 2 }
                        ]

                        Loader {
                            id: loader
                            width: slot.width
                            sourceComponent: slot.kind === "chief" ? chiefLine
                                           : slot.kind === "person" ? personLine : addLine
                        }

                        Component {
                            id: chiefLine
                            ChiefRow {
                                team: stepView.team
                                name: slot.model.name
                                model: slot.model.modelId
                                effort: slot.model.effort
                                fast: slot.model.fast
                                apps: slot.model.apps
                            }
                        }
                        Component {
                            id: personLine
                            OutlineRow {
                                team: stepView.team
                                dragLayer: dragOverlay
                                hireId: slot.model.hireId
                                depth: slot.model.depth
                                name: slot.model.name
                                seatName: slot.model.seatName
                                title: slot.model.title
                                owns: slot.model.owns
                                hue: slot.model.hue
                                model: slot.model.modelId
                                effort: slot.model.effort
                                fast: slot.model.fast
                                apps: slot.model.apps
                                removeTip: slot.model.removeTip
                            }
                        }
                        Component {
                            id: addLine
                            AddRow {
                                step: stepView.team
                                rowKey: slot.model.key
                                depth: slot.model.depth
                                leaderId: slot.model.leaderId
                                leaderName: slot.model.leaderName
                                department: slot.model.department
                            }
                        }
                    }
                }
            }

            Text {
                width: parent.width
                leftPadding: 4
                wrapMode: Text.WordWrap
                text: "Drag someone onto a manager to move them. Click a name to rename."
                font: Tokens.font(11.5)
                color: stepView.tertiary
            }
        }
    }

    // Above everything: the preview of a dragged line.
    Item {
        id: dragOverlay
        anchors.fill: parent
    }
}
