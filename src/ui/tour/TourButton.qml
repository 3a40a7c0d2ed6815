import QtQuick
import Didid

// The tour's white pill button with a trailing arrow. Emits `action` on a click on the
// capsule, or on Return when `defaultAction` is set, only while enabled; drawn at 40 %
// when not. Hovering moves the arrow, the shadow and the scale together on one spring.
Item {
    id: root
    property string title
    // Return (and Enter) trigger the button while it is enabled and visible.
    property bool defaultAction: false
    readonly property bool hovering: area.containsMouse
    signal action()

    // 0 at rest, 1 while hovered; the arrow shift, shadow and scale all follow it.
    property real hover: hovering ? 1 : 0
    Behavior on hover { SpringMotion { response: 0.3; damping: 0.7 } }

    implicitWidth: label.implicitWidth + 40
    implicitHeight: 38
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: false

    Item {
        id: body
        anchors.fill: parent
        scale: 1 + 0.02 * root.hover

        CapsuleShadow {
            x: -spread
            y: -spread
            width: parent.width + 2 * spread
            height: parent.height + 2 * spread
            spread: 30
            blur: 8 + 6 * root.hover
            offsetY: 4
            strength: 0.35
        }
        Rectangle {
            id: capsule
            objectName: "tourButtonCapsule"
            anchors.fill: parent
            radius: height / 2
            color: "white"
            antialiasing: true
        }

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 7
            Text {
                objectName: "tourButtonTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                color: "black"
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.DemiBold
            }
            SymbolIcon {
                objectName: "tourButtonArrow"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.right"
                size: 11
                font.bold: true
                color: "black"
                transform: Translate { x: 3 * root.hover }
            }
        }
    }

    MouseArea {
        id: area
        objectName: "tourButtonArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.action()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.defaultAction && root.enabled && root.visible
        onActivated: root.action()
    }
}
