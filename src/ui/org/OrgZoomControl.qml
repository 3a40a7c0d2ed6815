import QtQuick
import QtQuick.Controls
import Didid

// The chart's zoom segments: out, the percentage (back to actual size), in, a separator
// and "Fit", on one faint rounded bar.
Rectangle {
    id: root
    property var chart
    readonly property color primary: ThemePalette.primary
    implicitWidth: row.implicitWidth
    implicitHeight: 28
    width: implicitWidth
    height: 28
    radius: 7
    color: Qt.rgba(primary.r, primary.g, primary.b, 0.08)
    clip: true

    component Segment: Item {
        id: segment
        property string text
        property string symbol
        property string tip
        signal clicked
        implicitHeight: 28
        readonly property bool hovering: hover.hovered
        Rectangle {
            anchors.fill: parent
            color: tap.pressed ? Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08) : "transparent"
        }
        SymbolIcon {
            anchors.centerIn: parent
            visible: segment.symbol !== ""
            symbol: segment.symbol
            size: 10.5
            font.weight: Font.DemiBold
            color: segment.hovering ? ThemePalette.primary : ThemePalette.secondary
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: segment.symbol === ""
            text: segment.text
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: segment.hovering ? ThemePalette.primary : ThemePalette.secondary
        }
        HoverHandler { id: hover }
        TapHandler { id: tap; onTapped: segment.clicked() }
        PlainTip.visible: hovering
        PlainTip.delay: 600
        PlainTip.text: tip
        Accessible.role: Accessible.Button
        Accessible.name: tip
    }

    Row {
        id: row
        Segment {
            objectName: "orgZoomOut"
            width: 26
            symbol: "minus"
            tip: "Zoom out"
            onClicked: root.chart.zoomOut()
        }
        Segment {
            objectName: "orgZoomReset"
            width: 40
            text: root.chart.zoomText
            tip: "Actual size"
            onClicked: root.chart.resetZoom()
        }
        Segment {
            objectName: "orgZoomIn"
            width: 26
            symbol: "plus"
            tip: "Zoom in"
            onClicked: root.chart.zoomIn()
        }
        Item {
            width: 1
            height: 28
            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: 14
                color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.12)
            }
        }
        Segment {
            objectName: "orgFit"
            width: fitText.implicitWidth + 20
            text: "Fit"
            tip: "Fit the whole chart"
            onClicked: root.chart.fit(true)
            Text { id: fitText; visible: false; text: "Fit"; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.Medium }
        }
    }
}
