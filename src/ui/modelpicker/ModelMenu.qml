import QtQuick
import QtQuick.Controls
import Didid

// The composer's model chip: the employee's model, the effort in effect and a bolt while
// fast mode is on (crossed out when the agent tool refused it, the tooltip says why). A click
// opens the picker panel above it. It carries the picker's keys while the message box has
// the focus and the panel is closed; the open panel carries its own.
Item {
    id: root
    required property string employeeId
    // The message box has the keyboard focus.
    property bool shortcuts: false
    readonly property alias menu: menu
    readonly property bool showing: popup.opened
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }
    // What a click on the chip does when the panel is closed.
    function open() { popup.open() }

    implicitWidth: chip.width - 7
    implicitHeight: 24

    ModelMenuModel { id: menu; employeeId: root.employeeId }
    ModelShortcuts {
        settings: menu.settings
        active: root.shortcuts && !popup.visible
    }

    Item {
        id: chip
        objectName: "modelMenuChip"
        // The label's leading space sits outside the owner's room.
        x: -7
        width: label.implicitWidth + 14
        height: 24

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.tint(hover.hovered || popup.visible ? 0.07 : 0)
        }
        Row {
            id: label
            x: 7
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Text {
                objectName: "modelMenuName"
                anchors.verticalCenter: parent.verticalCenter
                text: menu.name
                textFormat: Text.PlainText
                font: Tokens.font(12, Font.Medium)
                color: ThemePalette.secondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "modelMenuEffort"
                anchors.verticalCenter: parent.verticalCenter
                visible: menu.effortLabel !== ""
                text: menu.effortLabel
                font: Tokens.font(12, Font.Medium)
                color: root.tint(0.45)
            }
            SymbolIcon {
                objectName: "modelMenuBolt"
                anchors.verticalCenter: parent.verticalCenter
                visible: menu.fastShown
                symbol: menu.fastBlocked ? "bolt.slash" : "bolt.fill"
                size: 10
                font.bold: true
                color: ThemePalette.secondary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.down"
                size: 8
                font.bold: true
                color: root.tint(0.45)
            }
        }
        HoverHandler { id: hover }
        PickerToolTip {
            visible: hover.hovered && !popup.visible
            text: menu.tooltip
        }
        TapHandler {
            onTapped: popup.visible ? popup.close() : popup.open()
        }

        PlainPopup {
            id: popup
            objectName: "modelMenuPopup"
            // Above the chip.
            y: -height - 6
            padding: 0
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onOpened: if (panelLoader.item) panelLoader.item.focusSearch()
            background: Rectangle {
                radius: 12
                color: ThemePalette.current.windowBackground
                border.color: root.tint(0.12)
            }
            contentItem: Loader {
                id: panelLoader
                // Made anew at each opening: no search, highlight or preview carried over.
                active: popup.visible
                sourceComponent: ModelPickerPanel {
                    employeeId: root.employeeId
                    onDismissed: popup.close()
                }
            }
        }
    }
}
