import QtQuick
import QtQuick.Controls
import Didid

// A person's model and effort on one compact pill; a click opens the picker above it. Every
// choice is handed to the owner at once through the signals; nothing to confirm.
Item {
    id: pill
    property string model
    property string effort
    property bool fast
    signal modelChosen(string model)
    signal effortChosen(string effort)
    signal fastChosen(bool on)

    readonly property bool open: popup.visible
    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    implicitWidth: 168
    implicitHeight: 26

    BrainPillModel {
        id: brain
        model: pill.model
        effort: pill.effort
        fast: pill.fast
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b, pill.open ? 0.12 : 0.07)
    }
    SymbolIcon {
        id: symbol
        objectName: "brainPillSymbol"
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        symbol: brain.symbol
        size: 9.5
        font.weight: Font.DemiBold
        color: ThemePalette.secondary
    }
    Text {
        objectName: "brainPillLabel"
        anchors.left: symbol.right
        anchors.leftMargin: 5
        anchors.right: chevron.left
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        text: brain.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: Tokens.font(11, Font.Medium)
        color: pill.primary
        Behavior on text {
            enabled: Motion.enabled
            SequentialAnimation {
                QuickMotion { target: parent; property: "opacity"; to: 0.4 }
                PropertyAction {}
                QuickMotion { target: parent; property: "opacity"; to: 1 }
            }
        }
    }
    SymbolIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.up.chevron.down"
        size: 7.5
        font.weight: Font.Bold
        color: pill.tertiary
    }
    MouseArea {
        objectName: "brainPillButton"
        anchors.fill: parent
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

    PlainPopup {
        id: popup
        objectName: "brainPicker"
        x: pill.width - 300
        width: 300
        padding: 14
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 12
            color: ThemePalette.current.windowBackground
            border.color: Qt.rgba(pill.primary.r, pill.primary.g, pill.primary.b, 0.12)
        }
        contentItem: BrainPicker {
            brain: brain
            onModelChosen: (m) => pill.modelChosen(m)
            onEffortChosen: (e) => pill.effortChosen(e)
            onFastChosen: (on) => pill.fastChosen(on)
        }
    }
}
