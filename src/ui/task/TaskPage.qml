import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One task's page: the header (back, tabs, more menu), a hairline, then the Overview or the
// Changes content, or the not-found state. Files dropped on the content are attached to the
// task. The state lives in TaskPageModel.
Item {
    id: root
    property alias taskId: pageModel.taskId
    readonly property alias model: pageModel
    readonly property string heading: pageModel.found ? pageModel.key + " \u00b7 " + pageModel.title : "Task"
    property bool droppingFiles: false
    property bool confirmDelete: false

    TaskPageModel {
        id: pageModel
        dark: ThemePalette.isDark
        onConfirmDeleteRequested: root.confirmDelete = true
        onAttachRequested: (urls, id) => AppModel.attach(urls, id)
        onChooseFilesRequested: (message, id) => {
            if (TaskFiles.fixed) AppModel.attach(TaskFiles.choose(message, false), id)
            else attachDialog.open()
        }
    }
    ChooserDialog {
        id: attachDialog
        objectName: "taskPageFilesDialog"
        title: "Choose files to attach"
        multiple: true
        acceptLabel: "Attach"
        onAccepted: (urls) => AppModel.attach(urls, pageModel.taskId)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Header
        Item {
            id: header
            objectName: "taskHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                spacing: 14

                ProfileTextButton {
                    id: backButton
                    objectName: "taskBackButton"
                    Layout.leftMargin: -7
                    size: 12.5
                    // The label is the row below: a chevron and where the page was opened from.
                    text: ""
                    implicitWidth: backRow.implicitWidth + 14
                    onClicked: pageModel.back()
                    PlainTip.visible: hovering
                    PlainTip.delay: 600
                    PlainTip.text: "Back (Ctrl+[)"
                    Row {
                        id: backRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.left"
                            size: 12
                            color: backButton.foreground
                        }
                        Text {
                            objectName: "taskBackTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageModel.backTitle
                            textFormat: Text.PlainText
                            font: Tokens.font(12.5, Font.Medium)
                            color: backButton.foreground
                        }
                    }
                }
                Item { Layout.fillWidth: true }

                Row {
                    objectName: "taskTabs"
                    visible: pageModel.found && pageModel.hasRepo
                    spacing: 16
                    rightPadding: 6
                    Repeater {
                        model: [{ "id": "overview", "label": "Overview" }, { "id": "changes", "label": "Changes" }]
                        delegate: Item {
                            required property var modelData
                            readonly property bool selected: pageModel.tab === modelData.id
                            objectName: "taskTab_" + modelData.id
                            implicitWidth: tabLabel.implicitWidth
                            implicitHeight: tabLabel.implicitHeight + 8
                            Text {
                                id: tabLabel
                                y: 4
                                text: modelData.label
                                textFormat: Text.PlainText
                                font: Tokens.font(12.5, parent.selected ? Font.DemiBold : Font.Medium)
                                color: parent.selected ? ThemePalette.primary : ThemePalette.secondary
                            }
                            Rectangle {
                                y: tabLabel.y + tabLabel.height + 2 - 1.5
                                width: tabLabel.width
                                height: 1.5
                                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                               parent.selected ? 0.8 : 0)
                            }
                            TapHandler { onTapped: pageModel.tab = modelData.id }
                        }
                    }
                }

                HeaderButton {
                    id: moreButton
                    objectName: "taskMoreButton"
                    visible: pageModel.found
                    symbol: "ellipsis"
                    iconOnly: true
                    square: true
                    PlainTip.visible: hovered
                    PlainTip.delay: 600
                    PlainTip.text: "More"
                    onClicked: moreMenu.popup(moreButton, moreButton.width - moreMenu.width, moreButton.height + 4)
                    PlainMenu {
                        id: moreMenu
                        objectName: "taskMoreMenu"
                        Instantiator {
                            model: pageModel.menu
                            delegate: PlainMenuItem {
                                required property var modelData
                                objectName: "taskMenu_" + modelData.id
                                text: modelData.text
                                height: modelData.divider ? 9 : implicitHeight
                                enabled: !modelData.divider
                                contentItem: modelData.divider ? dividerLine : entryText
                                Rectangle {
                                    id: dividerLine
                                    visible: modelData.divider
                                    implicitHeight: 1
                                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
                                }
                                Text {
                                    id: entryText
                                    visible: !modelData.divider
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    font: Tokens.font(13)
                                    color: modelData.destructive ? Qt.rgba(1, 0.23, 0.19, 0.9) : ThemePalette.primary
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onTriggered: pageModel.pick(modelData.id)
                            }
                            onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => moreMenu.removeItem(object)
                        }
                    }
                }
            }
        }

        TaskHairline { Layout.fillWidth: true }

        // ---- Content
        Item {
            id: content
            objectName: "taskContent"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "taskNotFound"
                visible: !pageModel.found
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Task not found"
                    font: Tokens.font(17, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "It may have been deleted, or it belongs to another workspace."
                    font: Tokens.font(13)
                    color: ThemePalette.secondary
                }
            }

            Loader {
                anchors.fill: parent
                active: pageModel.found
                // Made afresh on every switch: neither tab keeps state across it.
                sourceComponent: pageModel.showsChanges ? changesTab : overviewTab
            }
            Component {
                id: overviewTab
                TaskOverview { taskId: root.model.taskId; activity: root.model.activity; pageModel: root.model }
            }
            Component {
                id: changesTab
                TaskChangesTab { taskId: root.model.taskId }
            }

            // ---- Dropping files
            FileDropOverlay {
                anchors.fill: parent
                shown: root.droppingFiles
                label: pageModel.dropLabel
            }
            DropArea {
                objectName: "taskDropArea"
                anchors.fill: parent
                enabled: pageModel.found
                onEntered: (drag) => {
                    if (!drag.hasUrls) { drag.accepted = false; return }
                    root.droppingFiles = true
                }
                onExited: root.droppingFiles = false
                onDropped: (drop) => {
                    root.droppingFiles = false
                    if (drop.hasUrls && pageModel.dropUrls(drop.urls)) drop.accept(Qt.CopyAction)
                    else drop.accepted = false
                }
            }

            // ---- The delete question
            Rectangle {
                id: confirm
                objectName: "taskDeleteConfirm"
                anchors.fill: parent
                visible: root.confirmDelete && pageModel.found
                color: Qt.rgba(0, 0, 0, 0.28)
                onVisibleChanged: if (visible) forceActiveFocus()
                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                Keys.onEscapePressed: root.confirmDelete = false
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: root.confirmDelete = false }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(360, parent.width - 40)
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
                            objectName: "taskDeleteTitle"
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: pageModel.deleteTitle
                            textFormat: Text.PlainText
                            font: Tokens.font(14, Font.DemiBold)
                            color: ThemePalette.primary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: "This removes the task and its activity. It can't be undone."
                            font: Tokens.font(12.5)
                            color: ThemePalette.secondary
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 10
                            SoftButton { objectName: "taskDeleteCancel"; text: "Cancel"; onClicked: root.confirmDelete = false }
                            SoftButton {
                                objectName: "taskDeleteConfirmButton"
                                text: "Delete task"
                                textColor: Qt.rgba(1, 0.23, 0.19, 0.9)
                                onClicked: {
                                    root.confirmDelete = false
                                    pageModel.deleteTask()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
