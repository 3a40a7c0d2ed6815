import QtQuick
import QtQuick.Controls
import Didid

// The intensity dial: 24 dots on a 270° arc light up from the lower left over the top,
// around a knob that brightens with the value.
Item {
    id: root
    property real value: 0
    readonly property int dotCount: 24
    signal edited(real value)
    signal commit
    width: 92
    height: 92
    readonly property real radius: Math.min(width, height) / 2 - 5
    readonly property real ring: 1.25 * radius
    Accessible.role: Accessible.Dial
    Accessible.name: "Intensity"
    Accessible.description: DesignMath.percentText(value)
    Accessible.onIncreaseAction: { edited(DesignMath.adjust(value, 1)); commit() }
    Accessible.onDecreaseAction: { edited(DesignMath.adjust(value, -1)); commit() }

    Repeater {
        model: DesignMath.dialLayout(root.value, root.width, root.height)
        delegate: Rectangle {
            required property var modelData
            readonly property real d: modelData.lit ? 5 : 4
            width: d
            height: d
            radius: d / 2
            x: modelData.x - d / 2
            y: modelData.y - d / 2
            color: Qt.rgba(1, 1, 1, modelData.lit ? 0.95 : 0.28)
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.ring
        height: root.ring
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Qt.rgba(1, 1, 1, 0.35)
    }
    Rectangle {
        anchors.centerIn: parent
        width: root.ring - 6
        height: root.ring - 6
        radius: width / 2
        color: Qt.rgba(1, 1, 1, root.value * 0.25 + 0.08)
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        preventStealing: true
        hoverEnabled: true
        function inside(mouse) {
            const dx = mouse.x - width / 2, dy = mouse.y - height / 2
            return dx * dx + dy * dy <= Math.pow(Math.min(width, height) / 2, 2)
        }
        onPressed: mouse => {
            if (!inside(mouse)) { mouse.accepted = false; return }
            root.edited(DesignMath.dialValue(mouse.x, mouse.y, width, height))
        }
        onPositionChanged: mouse => { if (pressed) root.edited(DesignMath.dialValue(mouse.x, mouse.y, width, height)) }
        onReleased: root.commit()
    }
    PlainTip.visible: drag.containsMouse && !drag.pressed
    PlainTip.text: "Intensity"
    PlainTip.delay: 800
}
