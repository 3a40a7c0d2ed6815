import QtQuick
import QtQuick.Controls
import Didid

// How full the employee's conversation context is: a small gauge and the share in per
// cent; a click opens the counts and "Start a fresh conversation".
Item {
    id: root
    objectName: "contextDial"
    property alias employeeId: dial.employeeId
    property alias hasSession: dial.hasSession
    property alias usedTokens: dial.usedTokens
    property alias sessionWindow: dial.sessionWindow
    readonly property alias model: dial
    readonly property color ink: ThemePalette.primary
    readonly property color levelColor: dial.level === "red" ? Qt.rgba(1, 0.23, 0.19, 0.8)
                                      : dial.level === "orange" ? Qt.rgba(1, 0.58, 0, 0.8) : ThemePalette.secondary
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    ContextDialModel { id: dial }

    Row {
        id: row
        spacing: 6
        Canvas {
            id: gauge
            width: 14; height: 14
            anchors.verticalCenter: parent.verticalCenter
            readonly property real share: Math.max(dial.fraction, 0.02)
            onShareChanged: requestPaint()
            Connections { target: root; function onLevelColorChanged() { gauge.requestPaint() } }
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 2.5
                const r = (width - 2.5) / 2
                ctx.strokeStyle = Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12)
                ctx.beginPath(); ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI); ctx.stroke()
                ctx.strokeStyle = root.levelColor
                ctx.lineCap = "round"
                ctx.beginPath(); ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + share * 2 * Math.PI); ctx.stroke()
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: dial.percent + "%"
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(11.5)
            font.weight: Font.Medium
        }
    }
    HoverHandler { id: hover }
    PlainTip.visible: hover.hovered && !popup.opened
    PlainTip.text: dial.tooltip
    TapHandler { onTapped: popup.opened ? popup.close() : popup.open() }

    PlainPopup {
        id: popup
        objectName: "contextDialPopup"
        y: root.height + 6
        width: 280
        padding: 16
        Column {
            width: 248
            spacing: 10
            Text { text: "Context"; color: root.ink; font.family: Tokens.fontFamily; font.pixelSize: 13; font.weight: Font.DemiBold }
            Text { textFormat: Text.PlainText; text: dial.line; color: ThemePalette.secondary; font.family: Tokens.fontFamily; font.pixelSize: 12 }
            Rectangle {
                width: parent.width; height: 5; radius: 2.5
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.1)
                Rectangle { width: parent.width * dial.fraction; height: 5; radius: 2.5; color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.55) }
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Older parts of the conversation are compacted automatically as it fills up. Memory and tasks always carry over."
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
            }
            SoftButton {
                text: "Start a fresh conversation"
                enabled: dial.canReset
                onClicked: { popup.close(); dial.startFresh() }
            }
        }
    }
}
