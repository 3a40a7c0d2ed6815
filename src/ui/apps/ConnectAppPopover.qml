import QtQuick
import QtQuick.Controls
import Didid

// Finds an app in the catalogue and connects it where apps are being chosen. `connected`
// receives the slug of an app that became usable; the host closes the popover there.
Item {
    id: root
    objectName: "connectAppPopover"
    signal connected(string slug)
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    implicitWidth: 340
    implicitHeight: column.implicitHeight + 28
    width: implicitWidth
    height: implicitHeight

    ConnectAppModel {
        id: logic
        apps: AppModel.apps
        onConnected: (slug) => root.connected(slug)
    }

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10

        Rectangle {
            width: parent.width
            height: 30
            radius: 8
            color: root.tint(0.06)
            Row {
                x: 9
                width: parent.width - 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "magnifyingglass"
                    size: 11
                    color: root.tint(0.45)
                }
                PlainTextField {
                    id: search
                    objectName: "connectAppSearch"
                    width: parent.width - 17
                    anchors.verticalCenter: parent.verticalCenter
                    background: null
                    padding: 0
                    placeholderText: "Search apps, like Gmail or Notion"
                    placeholderTextColor: root.tint(0.35)
                    color: ThemePalette.primary
                    font: Tokens.font(12.5)
                    focus: true
                    onTextEdited: logic.query = text
                    Component.onCompleted: forceActiveFocus()
                }
            }
        }

        Item {
            width: parent.width
            height: 300

            Column {
                objectName: "connectAppWaiting"
                visible: logic.waitingSlug !== ""
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                AppLogo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    url: logic.waitingLogo
                    name: logic.waitingName
                    size: 40
                }
                Text {
                    objectName: "connectAppWaitingTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Finish signing in to " + logic.waitingName + " in your browser"
                    textFormat: Text.PlainText
                    font: Tokens.font(13, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        running: parent.visible
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Didid connects it as soon as you're done."
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: ThemePalette.secondary
                    }
                }
                ProfileTextButton {
                    objectName: "connectAppCancel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Cancel"
                    size: 12.5
                    onClicked: logic.cancel()
                }
            }

            Flickable {
                id: list
                objectName: "connectAppList"
                visible: logic.waitingSlug === ""
                anchors.fill: parent
                clip: true
                contentHeight: rows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Column {
                    id: rows
                    width: list.width
                    spacing: 2
                    Text {
                        objectName: "connectAppEmpty"
                        visible: logic.emptyText !== ""
                        width: parent.width
                        topPadding: 24
                        bottomPadding: 24
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: logic.emptyText
                        textFormat: Text.PlainText
                        font: Tokens.font(12)
                        color: root.tint(0.45)
                    }
                    Repeater {
                        model: logic.rows
                        delegate: Item {
                            id: row
                            required property var model
                            objectName: "connectAppRow_" + model.slug
                            width: rows.width
                            height: 38
                            AppLogo {
                                id: logo
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                url: row.model.logo
                                name: row.model.name
                                size: 26
                            }
                            Column {
                                anchors.left: logo.right
                                anchors.leftMargin: 10
                                anchors.right: action.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 1
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    text: row.model.name
                                    textFormat: Text.PlainText
                                    font: Tokens.font(12.5, Font.Medium)
                                    color: ThemePalette.primary
                                }
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    text: row.model.summary
                                    textFormat: Text.PlainText
                                    font: Tokens.font(11)
                                    color: root.tint(0.45)
                                }
                            }
                            ProfileTextButton {
                                id: action
                                objectName: "connectAppAction_" + row.model.slug
                                anchors.right: parent.right
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                tone: "strong"
                                size: 12
                                text: row.model.active ? "Add" : "Connect"
                                enabled: row.model.active || !logic.connectLocked
                                onClicked: logic.choose(row.model.slug)
                            }
                        }
                    }
                }
            }
        }

        Text {
            objectName: "connectAppError"
            visible: AppModel.apps.connectError !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: AppModel.apps.connectError
            textFormat: Text.PlainText
            font: Tokens.font(11.5)
            color: "orange"
        }
    }
}
