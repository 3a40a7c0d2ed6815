import QtQuick
import Didid

// A key cap and its label, as the picker's footer shows them.
Row {
    id: root
    property string keys
    property string label
    property color ink: ThemePalette.primary
    spacing: 4

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: cap.implicitWidth + 8
        height: cap.implicitHeight + 2
        radius: 4
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.07)
        Text {
            id: cap
            anchors.centerIn: parent
            text: root.keys
            textFormat: Text.PlainText
            font: Tokens.font(10.5, Font.DemiBold)
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.45)
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font: Tokens.font(11)
        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.45)
    }
}
