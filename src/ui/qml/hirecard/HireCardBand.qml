import QtQuick
import QtQuick.Shapes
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

    // The card's top corners, square below.
    component BandShape: Shape {
        id: shape
        property alias fill: path.fillGradient
        anchors.fill: parent
        ShapePath {
            id: path
            strokeWidth: -1
            startX: 0; startY: root.radius
            PathArc { x: root.radius; y: 0; radiusX: root.radius; radiusY: root.radius }
            PathLine { x: root.width - root.radius; y: 0 }
            PathArc { x: root.width; y: root.radius; radiusX: root.radius; radiusY: root.radius }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: root.radius }
        }
    }

    BandShape {
        fill: LinearGradient {
            x1: 0; y1: 0
            x2: root.width; y2: root.height
            GradientStop { position: 0; color: root.topColor }
            GradientStop { position: 1; color: root.bottomColor }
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
    BandShape {
        fill: LinearGradient {
            x1: 0; y1: 0
            x2: 0; y2: root.height / 2
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.18) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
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
