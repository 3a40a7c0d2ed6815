import QtQuick
import Didid

// Shown while a candidate is drafted: breathing rings with a turning arc, the phase of the
// work, the brief in quotes and shimmering lines. Everything is a function of the seconds
// since the view came up, read from a monotonic clock on every frame.
Column {
    id: view
    objectName: "hireDesigning"
    property HireWizardModel wizard
    readonly property real t: clock.seconds
    readonly property color ink: ThemePalette.primary
    spacing: 26

    DesigningClock { id: clock }
    FrameAnimation {
        running: view.visible
        onTriggered: clock.tick()
    }

    Item {
        width: view.width
        height: 150
        Repeater {
            model: 3
            delegate: Rectangle {
                required property int index
                anchors.centerIn: parent
                width: 84 + 26 * index
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.18 - 0.05 * index)
                scale: 1 + 0.04 * Math.sin(2.2 * view.t - 0.7 * index)
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 84
            height: 84
            radius: 42
            color: Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.07)
        }
        Canvas {
            id: arc
            anchors.centerIn: parent
            width: 84
            height: 84
            rotation: (220 * view.t) % 360
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2
                ctx.lineCap = "round"
                ctx.strokeStyle = Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.6)
                ctx.beginPath()
                ctx.arc(42, 42, 41, 0, 2 * Math.PI * 0.22)
                ctx.stroke()
            }
            Connections {
                target: ThemePalette
                function onPrimaryChanged() { arc.requestPaint() }
            }
        }
    }

    Item {
        width: view.width
        height: phaseText.implicitHeight
        // The leaving phase sinks 6 and fades while the next rises 6 into its place.
        property string shown: clock.phase
        onShownChanged: {
            leaving.text = phaseText.text
            phaseText.text = shown
            turn.restart()
        }
        Text {
            id: leaving
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: 0
            textFormat: Text.PlainText
            color: ThemePalette.secondary
            font: Tokens.font(14, Font.Medium)
        }
        Text {
            id: phaseText
            objectName: "hirePhase"
            anchors.horizontalCenter: parent.horizontalCenter
            text: clock.phase
            textFormat: Text.PlainText
            color: ThemePalette.secondary
            font: Tokens.font(14, Font.Medium)
        }
        ParallelAnimation {
            id: turn
            NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: 300; easing.type: Easing.OutQuad }
            NumberAnimation { target: leaving; property: "y"; from: 0; to: 6; duration: 300; easing.type: Easing.OutQuad }
            NumberAnimation { target: phaseText; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.OutQuad }
            NumberAnimation { target: phaseText; property: "y"; from: 6; to: 0; duration: 300; easing.type: Easing.OutQuad }
        }
    }

    Text {
        objectName: "hireDesigningBrief"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(view.width, 420)
        text: view.wizard ? view.wizard.quotedBrief : ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: Qt.rgba(view.ink.r, view.ink.g, view.ink.b, 0.45)
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.italic: true
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 8
        spacing: 10
        Repeater {
            model: [380, 300, 340, 220]
            delegate: Rectangle {
                required property int index
                required property real modelData
                width: modelData
                height: 9
                radius: 4.5
                color: Qt.rgba(view.ink.r, view.ink.g, view.ink.b,
                               0.05 + 0.04 * (0.5 + 0.5 * Math.sin(3 * view.t - 0.6 * index)))
            }
        }
    }
}
