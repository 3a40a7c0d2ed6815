import QtQuick
import Didid

// The full-window start screen: the mark and a greeting, "New workspace" and "Take the
// tour", and the list of workspaces to open. Its backdrop (PickerBackdrop) lies below the
// window's chrome.
Item {
    id: picker
    objectName: "workspacePicker"

    PickerModel { id: pm }

    // Keys while the picker is on screen.
    Repeater {
        model: 9
        Item {
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (index + 1)
                onActivated: pm.openIndex(index)
            }
        }
    }
    Shortcut { sequence: "Ctrl+N"; onActivated: pm.newWorkspace() }
    Shortcut { sequence: "Up"; onActivated: pm.moveUp() }
    Shortcut { sequence: "Down"; onActivated: pm.moveDown() }
    Shortcut { sequences: ["Return", "Enter"]; onActivated: pm.openSelected() }

    property bool appeared: false
    Component.onCompleted: appearTimer.start()
    Timer {
        id: appearTimer
        interval: Motion.enabled ? 50 : 0
        onTriggered: picker.appeared = true
    }

    Row {
        id: content
        spacing: 56
        readonly property real available: Math.min(picker.width - 112, 980)
        x: (picker.width - available) / 2
        y: 60 + (picker.appeared ? 0 : 10)
        height: picker.height - 120
        opacity: picker.appeared ? 1 : 0
        Behavior on opacity { enabled: Motion.enabled; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: Motion.enabled; NumberAnimation { duration: 450; easing.type: Easing.OutCubic } }

        // The intro column.
        Column {
            width: 250
            DididMark {
                size: 44
                animated: true
                tint: ThemePalette.primary
            }
            Item { width: 1; height: 18 }
            Text {
                text: "Didid"
                font.family: Tokens.fontFamily
                font.pixelSize: 30
                font.weight: Font.DemiBold
                font.letterSpacing: -0.8
                color: ThemePalette.primary
            }
            Item { width: 1; height: 4 }
            Text {
                textFormat: Text.PlainText
                objectName: "greeting"
                width: parent.width
                text: pm.greeting
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                color: ThemePalette.secondary
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 30 }
            Column {
                x: -10
                width: parent.width + 10
                spacing: 2
                ActionRow {
                    width: parent.width
                    symbol: "plus"
                    title: "New workspace"
                    shortcut: "Ctrl+N"
                    onClicked: pm.newWorkspace()
                }
                ActionRow {
                    width: parent.width
                    symbol: "sparkles"
                    title: "Take the tour"
                    onClicked: Shell.startTour()
                }
            }
            Item { width: 1; height: 28; visible: pm.versionText !== "" }
            Text {
                textFormat: Text.PlainText
                visible: pm.versionText !== ""
                text: pm.versionText
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
            }
        }

        // The workspace list.
        Column {
            width: Math.min(560, content.available - 250 - 56)
            spacing: 12

            // A start-up error (nothing will be kept, the office server is down) stays
            // in view above the list.
            NoticePill {
                objectName: "startupNotice"
                visible: pm.startupError !== ""
                x: -10
                width: parent.width + 20
                text: pm.startupError
                symbol: "exclamationmark.triangle"
                ink: ThemePalette.primary
                maximumLines: 4
            }

            Item {
                width: parent.width
                height: listTitle.implicitHeight
                Text {
                    id: listTitle
                    x: 4
                    text: "Workspaces"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: ThemePalette.secondary
                }
                Text {
                    visible: pm.count > 0
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.baseline: listTitle.baseline
                    text: "↑↓ to choose · ↩ to open"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
                }
            }

            // No workspace yet.
            Rectangle {
                visible: pm.count === 0
                width: parent.width
                height: emptyColumn.implicitHeight + 88
                radius: 14
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.035)
                border.width: 1
                border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
                Column {
                    id: emptyColumn
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: 10
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No workspaces yet"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: ThemePalette.primary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(340, parent.width - 24)
                        text: "A workspace is one team with its own people, projects and look. Didid hires a Chief of Staff with it."
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        color: ThemePalette.secondary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 6 }
                    PrimaryButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Create a workspace"
                        width: implicitWidth - 32 + 36
                        fillColor: Tokens.indigo
                        onClicked: pm.newWorkspace()
                    }
                }
            }

            Rectangle {
                id: box
                visible: pm.count > 0
                width: parent.width
                height: Math.min(rows.implicitHeight + 12, content.height - listTitle.height - 12)
                radius: 14
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.035)
                border.width: 1
                border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)

                Flickable {
                    anchors.fill: parent
                    anchors.margins: 6
                    contentHeight: rows.implicitHeight
                    clip: true
                    boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
                    Column {
                        id: rows
                        width: parent.width
                        // Keyed by workspace: a row stays when its figures come or change, and
                        // only what differs is redrawn.
                        Repeater {
                            model: pm.workspaces
                            delegate: Column {
                                id: rowItem
                                required property var model
                                required property int index
                                width: rows.width
                                Rectangle {
                                    visible: rowItem.index > 0
                                    x: 70
                                    width: parent.width - 70
                                    height: 1
                                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                                }
                                WorkspaceRow {
                                    width: parent.width
                                    workspace: rowItem.model
                                    highlighted: pm.highlighted === rowItem.index
                                    onOpen: pm.openIndex(rowItem.index)
                                    onEntered: pm.hoverEnter(rowItem.model.id, rowItem.index)
                                    onExited: pm.hoverLeave(rowItem.model.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
