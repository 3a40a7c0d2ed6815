import QtQuick
import QtQuick.Controls
import Didid

// The changed files of the tab's last load, each with its added and removed line counts.
ListView {
    id: list
    property var changes
    clip: true
    model: changes ? changes.fileRows : []
    ScrollBar.vertical: ScrollBar {}
    delegate: Item {
        required property var modelData
        width: list.width
        height: 28
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            spacing: 8
            Text {
                text: modelData.path
                textFormat: Text.PlainText
                font.family: Tokens.monoFamily
                font.pixelSize: 12
                color: ThemePalette.primary
            }
            Text {
                text: "+" + modelData.additions
                textFormat: Text.PlainText
                font: Tokens.font(12)
                color: Qt.rgba(0.25, 0.72, 0.40, 1)
            }
            Text {
                text: "\u2212" + modelData.deletions
                textFormat: Text.PlainText
                font: Tokens.font(12)
                color: Qt.rgba(0.92, 0.33, 0.33, 1)
            }
        }
    }
}
