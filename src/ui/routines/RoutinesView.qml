import QtQuick
import QtQuick.Controls
import Didid

// The routines of the open workspace: the new-routine menu, the routines as cards (or the
// empty text), the employees' pending follow-ups, the delete question and the editor
// sheet. It fills its host and reads the workspace from the app.
Item {
    id: root
    objectName: "routinesView"
    readonly property alias model: page
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    property string confirmingId: ""

    RoutinesPageModel { id: page }

    // The relative times read again.
    Timer { interval: 30000; running: true; repeat: true; onTriggered: page.refresh() }

    HeaderButton {
        id: newButton
        objectName: "newRoutineButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 14
        anchors.rightMargin: 28
        prominent: true
        symbol: "plus"
        text: "New routine"
        enabled: page.canCreate
        PlainTip.visible: hovered
        PlainTip.text: page.menuHelp
        PlainTip.delay: 600
        onClicked: templateMenu.popup(newButton, 0, newButton.height + 4)
        PlainMenu {
            id: templateMenu
            objectName: "newRoutineMenu"
            PlainMenuItem { objectName: "templateStandup"; text: "Daily standup"; onTriggered: page.startTemplate("standup") }
            PlainMenuItem { objectName: "templateRetro"; text: "Weekly retro"; onTriggered: page.startTemplate("retro") }
            PlainMenuItem { objectName: "templateSweep"; text: "Inbox sweep"; onTriggered: page.startTemplate("sweep") }
            PlainMenuSeparator {}
            PlainMenuItem { objectName: "templateCustom"; text: "Custom\u2026"; onTriggered: page.startTemplate("custom") }
        }
    }

    Flickable {
        id: flick
        anchors.top: newButton.bottom
        anchors.topMargin: 0
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.implicitHeight + 14 + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 28
            y: 14
            width: flick.width - 56
            spacing: 26

            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.routines
                    delegate: RoutineCard {
                        width: column.width
                        page: root.model
                        onDeleteAsked: (id) => root.confirmingId = id
                    }
                }
                Text {
                    objectName: "routinesEmpty"
                    visible: page.routines.count === 0
                    topPadding: 6
                    width: Math.min(520, column.width)
                    wrapMode: Text.WordWrap
                    text: "No routines yet. Give your team recurring duties, like a morning standup, a Friday retro or an inbox sweep. Start from a template under New routine."
                    font: Tokens.font(13)
                    color: root.secondary
                }
            }

            Column {
                objectName: "followUpsSection"
                visible: page.followUps.count > 0
                width: parent.width
                spacing: 8
                Row {
                    spacing: 6
                    Text { text: "Scheduled follow-ups"; font: Tokens.font(13, Font.DemiBold); color: ThemePalette.primary }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "followUpCount"
                        text: page.followUps.count
                        font: Tokens.font(13, Font.DemiBold)
                        color: root.tertiary
                    }
                }
                Text {
                    text: "One-off reminders employees set for themselves. They fire once and disappear."
                    font: Tokens.font(12)
                    color: root.secondary
                    width: parent.width
                    wrapMode: Text.WordWrap
                }
                Column {
                    width: parent.width
                    spacing: 2
                    Repeater {
                        model: page.followUps
                        delegate: FollowUpRow {
                            width: column.width
                            page: root.model
                        }
                    }
                }
            }
        }
    }

    // ---- The delete question
    Rectangle {
        id: confirm
        objectName: "routineDeleteConfirm"
        anchors.fill: parent
        visible: root.confirmingId !== ""
        color: Qt.rgba(0, 0, 0, 0.28)
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
        Keys.onEscapePressed: root.confirmingId = ""
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: root.confirmingId = "" }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(340, parent.width - 40)
            height: confirmColumn.implicitHeight + 40
            radius: 14
            color: ThemePalette.current.windowBackground
            border.width: 1
            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Text {
                    objectName: "routineDeleteTitle"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.confirmingId === "" ? "" : page.deleteTitle(root.confirmingId)
                    textFormat: Text.PlainText
                    font: Tokens.font(14, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "It won't run again. Past runs and tasks are kept."
                    font: Tokens.font(12.5)
                    color: root.secondary
                }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    SoftButton { objectName: "routineDeleteCancel"; text: "Cancel"; onClicked: root.confirmingId = "" }
                    SoftButton {
                        objectName: "routineDeleteConfirmButton"
                        text: "Delete"
                        textColor: Qt.rgba(1, 0.23, 0.19, 0.9)
                        onClicked: {
                            page.remove(root.confirmingId)
                            root.confirmingId = ""
                        }
                    }
                }
            }
        }
    }

    // ---- The editor, keyed on its draft
    Loader {
        id: editorLoader
        anchors.fill: parent
        active: page.editor.open
        sourceComponent: Component {
            RoutineEditor { editor: page.editor }
        }
    }
}
