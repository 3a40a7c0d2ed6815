import QtQuick
import Didid

// An employee's status as a capsule with a coloured dot and a word.
Rectangle {
    id: root
    property string status: "idle"
    implicitWidth: row.implicitWidth + 14
    implicitHeight: row.implicitHeight + 5
    radius: height / 2
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        StatusDot {
            anchors.verticalCenter: parent.verticalCenter
            status: root.status
            size: 6
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: Views.statusWord(root.status)
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: ThemePalette.secondary
        }
    }
}
