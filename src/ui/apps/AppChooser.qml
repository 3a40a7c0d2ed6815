import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Didid

// The workspace's connected apps as chips; a click adds the app's slug to `selection` or
// takes it away, and `edited` tells the host. Slugs of apps that are not connected stay in
// the selection. The add button opens the connect popover; an app connected there is
// chosen at once.
Flow {
    id: root
    objectName: "appChooser"
    property var selection: []
    // Accepted from the hosts; the chooser draws the same either way.
    property bool compact: false
    property bool adding: false
    signal edited(var selection)
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    spacing: 6

    AppChooserModel {
        id: chooser
        apps: AppModel.apps
        selection: root.selection
        onEdited: (next) => {
            root.selection = next
            root.edited(next)
        }
    }

    Repeater {
        model: chooser.chips
        delegate: Rectangle {
            id: chip
            required property var model
            objectName: "appChip_" + model.slug
            width: chipRow.implicitWidth + 5 + 9
            height: 26
            radius: height / 2
            color: root.tint(model.chosen ? 0.13 : 0.045)
            border.width: 1
            border.color: root.tint(model.chosen ? 0.22 : 0.08)
            Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
            Row {
                id: chipRow
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                AppLogo {
                    anchors.verticalCenter: parent.verticalCenter
                    url: chip.model.logoURL
                    name: chip.model.name
                    size: 16
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.model.name
                    textFormat: Text.PlainText
                    font: Tokens.font(12, Font.Medium)
                    color: chip.model.chosen ? ThemePalette.primary : root.tint(0.7)
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: chip.model.chosen
                    symbol: "checkmark"
                    size: 9
                    color: ThemePalette.primary
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: chooser.toggle(chip.model.slug) }
        }
    }

    Item {
        id: addButton
        objectName: "appChooserAdd"
        width: addRow.implicitWidth + 20
        height: 26
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeWidth: 1
                strokeColor: root.tint(0.14)
                strokeStyle: ShapePath.DashLine
                dashPattern: [3, 3]
                fillColor: "transparent"
                startX: 13; startY: 0.5
                PathLine { x: addButton.width - 13; y: 0.5 }
                PathArc { x: addButton.width - 13; y: addButton.height - 0.5; radiusX: 12.5; radiusY: 12.5 }
                PathLine { x: 13; y: addButton.height - 0.5 }
                PathArc { x: 13; y: 0.5; radiusX: 12.5; radiusY: 12.5 }
            }
        }
        Row {
            id: addRow
            anchors.centerIn: parent
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "plus"
                size: 9.5
                color: ThemePalette.secondary
            }
            Text {
                objectName: "appChooserAddLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: chooser.addLabel
                textFormat: Text.PlainText
                font: Tokens.font(12, Font.Medium)
                color: ThemePalette.secondary
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: root.adding = true }

        PlainPopup {
            id: popover
            objectName: "appChooserPopover"
            y: addButton.height + 4
            visible: root.adding
            padding: 0
            onClosed: root.adding = false
            Loader {
                active: root.adding
                sourceComponent: ConnectAppPopover {
                    onConnected: slug => {
                        chooser.addConnected(slug)
                        root.adding = false
                    }
                }
            }
        }
    }
}
