import QtQuick
import Didid

// A full-width capsule that carries one short notice; a click runs `clicked`. The 10-point
// side margins and the 6-point bottom margin around it take no clicks.
Item {
    id: pill
    property string text
    property string symbol
    // Ink of symbol, text and capsule: the glass's by default (the sidebar).
    property color ink: ThemePalette.onGlass
    property int maximumLines: 2
    signal clicked()

    implicitHeight: capsule.height + 6

    Rectangle {
        id: capsule
        x: 10
        width: pill.width - 20
        height: label.implicitHeight + 16
        radius: height / 2
        color: Qt.rgba(pill.ink.r, pill.ink.g, pill.ink.b, 0.1)
        border.width: 1
        border.color: Qt.rgba(pill.ink.r, pill.ink.g, pill.ink.b, 0.12)

        Row {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, capsule.width - 20)
            spacing: 6
            SymbolIcon {
                id: icon
                symbol: pill.symbol
                size: 11
                font.weight: Font.DemiBold
                color: pill.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            // The text's one-line width, measured apart: a wrapped text's own implicit width
            // moves with the width it is given.
            TextMetrics {
                id: oneLine
                text: pill.text
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            Text {
                width: Math.min(Math.ceil(oneLine.advanceWidth) + 1, capsule.width - 20 - icon.width - 6)
                text: pill.text
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: pill.ink
                wrapMode: Text.Wrap
                maximumLineCount: pill.maximumLines
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.clicked()
        }
    }
}
