import QtQuick
import QtQuick.Controls
import Didid

// The outside apps a person may use, beside the model pill: up to three logos and a count,
// and a popover to switch apps on and off. Drawn only while the tool-integration key is
// accepted (`keyOk`); otherwise it takes no room and leaves the set alone.
Item {
    id: pill
    property var selection: []
    property bool keyOk: AppModel.apps ? AppModel.apps.keyState === "ok" : false
    // The workspace's active connections {id, name, logoUrl}, in the apps centre's order.
    property var active: AppModel.apps ? AppModel.apps.activeList : []
    signal selectionEdited(var apps)

    readonly property bool open: popup.visible
    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    objectName: "appsPill"
    visible: keyOk
    implicitWidth: 78
    implicitHeight: 26

    AppsPillModel {
        id: apps
        active: pill.active
        selection: pill.selection
    }

    component LogoTile: Rectangle {
        property string name
        property real size: 16
        width: size
        height: size
        radius: size * 0.26
        // Opaque, so overlapping tiles do not show through one another.
        color: Qt.tint(ThemePalette.windowBackground, Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b, 0.12))
        Text {
            anchors.centerIn: parent
            text: parent.name.length > 0 ? parent.name.charAt(0).toUpperCase() : ""
            textFormat: Text.PlainText
            font: Tokens.font(parent.size * 0.44, Font.DemiBold)
            color: pill.primary
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b, pill.open ? 0.12 : 0.07)
    }
    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: apps.logos.length === 0
            symbol: "puzzlepiece"
            size: 9.5
            font.weight: Font.DemiBold
            color: ThemePalette.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: apps.logos.length === 0
            text: "Apps"
            font: Tokens.font(11, Font.Medium)
            color: ThemePalette.secondary
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: -4
            Repeater {
                model: apps.logos
                delegate: LogoTile {
                    required property var modelData
                    name: modelData.name
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "appsPillMore"
            anchors.verticalCenter: parent.verticalCenter
            visible: apps.more.length > 0
            text: apps.more
            font: Tokens.font(10.5, Font.DemiBold)
            color: ThemePalette.secondary
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (popup.visible) {
                popup.close()
                return
            }
            // Above the pill where the window has room, else below; from the content's own
            // height, which the placement does not change (a clamped popup would loop).
            popup.y = pill.mapToItem(null, 0, 0).y > popup.implicitHeight + 12 ? -popup.implicitHeight - 6
                                                                                : pill.height + 6
            popup.open()
        }
    }
    PickerToolTip {
        visible: area.containsMouse && !popup.visible
        text: apps.tooltip
        delay: 600
    }

    PlainPopup {
        id: popup
        x: pill.width - 320
        width: 320
        padding: 14
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 12
            color: ThemePalette.current.windowBackground
            border.color: Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b, 0.12)
        }
        contentItem: Column {
            spacing: 10
            Text {
                text: "Apps they can use"
                font: Tokens.font(12.5, Font.DemiBold)
                color: pill.primary
            }
            Flow {
                width: 320 - 28
                spacing: 6
                Repeater {
                    model: apps.chips
                    delegate: Rectangle {
                        id: chip
                        required property var modelData
                        width: chipRow.implicitWidth + 16
                        height: 26
                        radius: 8
                        color: Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b,
                                       chip.modelData.chosen ? 0.12 : 0.05)
                        Row {
                            id: chipRow
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            LogoTile { name: chip.modelData.name }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.name
                                textFormat: Text.PlainText
                                font: Tokens.font(12)
                                color: pill.primary
                            }
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.modelData.chosen
                                symbol: "checkmark"
                                size: 9
                                font.weight: Font.Bold
                                color: pill.primary
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: pill.selectionEdited(apps.toggled(chip.modelData.id))
                        }
                    }
                }
            }
            Text {
                width: 320 - 28
                wrapMode: Text.WordWrap
                text: "They act as you. Sending or changing anything asks you first."
                font: Tokens.font(11)
                color: pill.tertiary
            }
        }
    }
}
