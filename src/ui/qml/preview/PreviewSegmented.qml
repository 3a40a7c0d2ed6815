import QtQuick
import Didid

// A small segmented control; the caller owns `selection`.
Rectangle {
    id: root
    property var options: []
    property int selection: 0
    signal picked(int index)
    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: 7
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)

    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: root.options
            Rectangle {
                required property int index
                required property string modelData
                objectName: "previewSegment-" + modelData
                width: label.implicitWidth + 16
                height: 20
                radius: 5
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                               index === root.selection ? 0.09 : 0)
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: parent.index === root.selection ? ThemePalette.primary : ThemePalette.secondary
                }
                TapHandler { onTapped: root.picked(parent.index) }
            }
        }
    }
}
