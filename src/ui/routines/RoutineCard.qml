import QtQuick
import QtQuick.Controls
import Didid

// One recurring routine as a card: name, kind and task pills; whom it wakes and its
// schedule; next and last run; run now, edit and delete (a menu when narrow); the switch
// that pauses or resumes it. Everything shown is the stored record's; a schedule that
// cannot be read shows as broken, with why.
Surface {
    id: card
    objectName: "routineCard"
    required property var page
    required property string routineId
    required property string name
    required property string kindLabel
    required property bool createsTask
    required property string targetKind
    required property string targetEmployeeId
    required property string targetName
    required property string targetSymbol
    required property string schedule
    required property string scheduleTip
    required property string problem
    required property string nextText
    required property string nextTip
    required property string lastText
    required property bool enabled
    required property bool busy
    signal deleteAsked(string routineId)

    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    readonly property bool narrow: width < 460

    padding: 14
    hoverable: true
    opacity: card.enabled ? 1 : 0.75
    implicitHeight: Math.max(texts.implicitHeight, 28) + 28

    Column {
        id: texts
        width: Math.max(190, card.width - 28 - actions.width - toggle.width - 36)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        // A long name or schedule is cut at the column, never drawn over the buttons.
        clip: true
        Row {
            spacing: 8
            Text {
                objectName: "routineName"
                anchors.verticalCenter: parent.verticalCenter
                text: card.name
                textFormat: Text.PlainText
                font: Tokens.font(13.5, Font.DemiBold)
                color: ThemePalette.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                width: Math.max(0, Math.min(implicitWidth, texts.width - kindPill.width - taskPill.width - 16))
            }
            Pill { id: kindPill; objectName: "routineKindPill"; anchors.verticalCenter: parent.verticalCenter; text: card.kindLabel }
            Pill {
                id: taskPill
                objectName: "routineTaskPill"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.createsTask
                width: visible ? implicitWidth : 0
                text: "Creates task"
            }
        }
        Row {
            spacing: 7
            RoutineTarget {
                id: target
                anchors.verticalCenter: parent.verticalCenter
                kind: card.targetKind
                employeeId: card.targetEmployeeId
                name: card.targetName
                symbol: card.targetSymbol
            }
            Text { anchors.verticalCenter: parent.verticalCenter; text: "\u00b7"; color: card.tertiary; font: Tokens.font(12) }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                SymbolIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "repeat"; size: 10; font.weight: Font.DemiBold; color: ThemePalette.secondary }
                Text {
                    objectName: "routineSchedule"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.schedule
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: ThemePalette.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    // What is left of the row after the target, the dot and the icon.
                    width: Math.max(0, Math.min(implicitWidth, texts.width - target.width - 40))
                    HoverHandler { id: scheduleHover }
                    PlainTip.visible: scheduleHover.hovered
                    PlainTip.text: card.scheduleTip
                    PlainTip.delay: 600
                }
            }
        }
        Row {
            spacing: 7
            SymbolIcon {
                objectName: "routineBrokenIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.problem !== ""
                symbol: "exclamationmark.triangle.fill"
                size: 10
                color: ThemePalette.secondary
            }
            Text {
                objectName: "routineNext"
                text: card.nextText
                textFormat: Text.PlainText
                font: Tokens.font(11.5)
                elide: Text.ElideRight
                maximumLineCount: 1
                width: Math.max(0, Math.min(implicitWidth, texts.width - 20))
                color: card.problem !== "" ? ThemePalette.secondary : card.tertiary
                HoverHandler { id: nextHover }
                PlainTip.visible: nextHover.hovered && card.nextTip !== ""
                PlainTip.text: card.nextTip
                PlainTip.delay: 600
            }
            Text { visible: card.lastText !== ""; text: "\u00b7"; color: card.tertiary; font: Tokens.font(11.5) }
            Text {
                objectName: "routineLast"
                visible: card.lastText !== ""
                text: card.lastText
                textFormat: Text.PlainText
                font: Tokens.font(11.5)
                color: card.tertiary
            }
        }
    }

    Row {
        id: actions
        anchors.right: toggle.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        RoutineIconButton {
            objectName: "routineRunNow"
            visible: !card.narrow
            symbol: "play.fill"
            help: "Run now"
            onClicked: card.page.runNow(card.routineId)
        }
        RoutineIconButton {
            objectName: "routineEdit"
            visible: !card.narrow
            symbol: "pencil"
            help: "Edit routine"
            onClicked: card.page.edit(card.routineId)
        }
        RoutineIconButton {
            objectName: "routineDelete"
            visible: !card.narrow
            symbol: "trash"
            help: "Delete routine"
            onClicked: card.deleteAsked(card.routineId)
        }
        RoutineIconButton {
            objectName: "routineMenuButton"
            visible: card.narrow
            symbol: "ellipsis"
            help: "Run, edit or delete"
            onClicked: narrowMenu.popup()
            PlainMenu {
                id: narrowMenu
                PlainMenuItem { text: "Run Now"; onTriggered: card.page.runNow(card.routineId) }
                PlainMenuItem { text: "Edit\u2026"; onTriggered: card.page.edit(card.routineId) }
                PlainMenuSeparator {}
                PlainMenuItem { text: "Delete\u2026"; onTriggered: card.deleteAsked(card.routineId) }
            }
        }
    }

    PickerSwitch {
        id: toggle
        objectName: "routineSwitch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // Always the stored value: a click asks for the write, the snapshot answers.
        checked: card.enabled
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => card.enabled)
            if (!card.busy) card.page.setEnabled(card.routineId, wanted)
        }
        hoverEnabled: true
        PlainTip.visible: hovered
        PlainTip.text: card.enabled ? "Pause this routine" : "Resume this routine"
        PlainTip.delay: 600
    }
}
