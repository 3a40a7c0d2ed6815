import QtQuick
import Didid

// The key's current one-time code with a ring of the seconds left in its period, read
// again every second while shown.
Rectangle {
    id: root
    property alias setup: live.setup
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    objectName: "vaultLiveCode"
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    radius: 8
    color: tint(0.05)

    VaultLiveCode { id: live }
    Timer {
        interval: 1000; running: root.visible; repeat: true; triggeredOnStart: true
        onTriggered: {
            live.tick()
            ring.requestPaint()
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        Text {
            objectName: "vaultLiveCodeText"
            anchors.verticalCenter: parent.verticalCenter
            text: live.code
            textFormat: Text.PlainText
            font: Qt.font({ family: Tokens.monoFamily, pixelSize: 13, weight: Font.DemiBold })
            color: ThemePalette.primary
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            Canvas {
                id: ring
                anchors.fill: parent
                readonly property real fraction: live.period > 0 ? live.left / live.period : 0
                readonly property color arcColor: live.left <= 5 ? "orange" : root.tint(0.55)
                onFractionChanged: requestPaint()
                onArcColorChanged: requestPaint()
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2
                    ctx.strokeStyle = root.tint(0.12)
                    ctx.beginPath()
                    ctx.arc(7, 7, 6, 0, 2 * Math.PI)
                    ctx.stroke()
                    ctx.strokeStyle = arcColor
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.arc(7, 7, 6, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction)
                    ctx.stroke()
                }
            }
        }
    }
}
