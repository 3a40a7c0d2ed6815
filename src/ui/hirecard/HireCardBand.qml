import QtQuick
import Didid

// The coloured band at the top of the hire card: a diagonal gradient in the hire's colours
// with grain and a sheen, its top corners following the card's; "Leads a team" for a lead.
Item {
    id: root
    property color topColor
    property color bottomColor
    property bool leads: false
    property real radius: 22

    implicitHeight: 92

    // The card's top corners, square below; `paintFill` fills that outline. Painted into an
    // image rather than drawn as a shape: the software renderer neither clips a shape nor
    // repaints where it was, so a scrolled or closed card left the band on screen.
    component BandCanvas: Canvas {
        id: canvas
        anchors.fill: parent
        // The fill for a context and the band's size.
        property var paintFill: (ctx, w, h) => "transparent"
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(root.radius, width / 2, height)
            ctx.beginPath()
            ctx.moveTo(0, height)
            ctx.lineTo(0, r)
            ctx.arc(r, r, r, Math.PI, 1.5 * Math.PI)
            ctx.lineTo(width - r, 0)
            ctx.arc(width - r, r, r, 1.5 * Math.PI, 2 * Math.PI)
            ctx.lineTo(width, height)
            ctx.closePath()
            ctx.fillStyle = paintFill(ctx, width, height)
            ctx.fill()
        }
        Connections {
            target: root
            function onTopColorChanged() { canvas.requestPaint() }
            function onBottomColorChanged() { canvas.requestPaint() }
            function onRadiusChanged() { canvas.requestPaint() }
        }
    }

    BandCanvas {
        paintFill: (ctx, w, h) => {
            const g = ctx.createLinearGradient(0, 0, w, h)
            g.addColorStop(0, root.topColor)
            g.addColorStop(1, root.bottomColor)
            return g
        }
    }
    // Grain inside the rounded corners: thin strips that each stay within the arcs, then
    // the square part below.
    Repeater {
        model: Math.ceil(root.radius / 2)
        delegate: Item {
            required property int index
            readonly property real rowTop: index * 2
            readonly property real inset: root.radius - Math.sqrt(Math.max(0, root.radius * root.radius
                                                                  - (root.radius - rowTop) * (root.radius - rowTop)))
            x: inset
            y: rowTop
            width: root.width - 2 * inset
            height: Math.min(2, root.radius - rowTop)
            clip: true
            GrainOverlay { x: -parent.x; y: -parent.y; width: root.width; height: root.height; grainOpacity: 0.1 }
        }
    }
    Item {
        y: root.radius
        width: root.width
        height: root.height - root.radius
        clip: true
        GrainOverlay { y: -root.radius; width: root.width; height: root.height; grainOpacity: 0.1 }
    }
    BandCanvas {
        paintFill: (ctx, w, h) => {
            const g = ctx.createLinearGradient(0, 0, 0, h / 2)
            g.addColorStop(0, Qt.rgba(1, 1, 1, 0.18))
            g.addColorStop(1, Qt.rgba(1, 1, 1, 0))
            return g
        }
    }

    Rectangle {
        objectName: "hireCardLeadsBadge"
        visible: root.leads
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        width: badgeRow.implicitWidth + 18
        height: 22
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.2)
        Row {
            id: badgeRow
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "person.3.fill"
                size: 11
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Leads a team"
                textFormat: Text.PlainText
                font: Tokens.font(11, Font.DemiBold)
                color: "white"
            }
        }
    }
}
