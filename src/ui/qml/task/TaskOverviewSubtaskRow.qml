import QtQuick
import Didid

// One subtask: its key and title on a row that opens the subtask's page.
Item {
    id: row
    required property string taskId
    required property string key
    required property string title
    required property string status
    signal open(string id)
    objectName: "subtask_" + key
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, hover.hovered ? 0.05 : 0)
    }
    Row {
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Tokens.taskStatusColor(row.status)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.key
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - 12
            elide: Text.ElideRight
            text: row.title
            textFormat: Text.PlainText
            font: Tokens.font(13)
            color: ThemePalette.primary
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: row.open(row.taskId) }
}
