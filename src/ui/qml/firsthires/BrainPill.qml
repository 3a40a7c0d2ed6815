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
        onClicked: popup.visible ? popup.close() : popup.open()
    }

    Popup {
        id: popup
        objectName: "brainPicker"
        // Above the pill, its edge on the pill's top.
        x: pill.width - width
        y: -height - 6
        padding: 14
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
