import QtQuick
import Didid

// The day the turns below it started on: "Today", "Yesterday" or the weekday and date.
Item {
    id: root
    property string label
    implicitHeight: text.implicitHeight
    Text {
        id: text
        objectName: "daySeparator"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.label
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    }
}
