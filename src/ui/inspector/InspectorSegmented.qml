import QtQuick
import QtQuick.Controls
import Didid

// A compact segmented control; the caller owns `selection` and hears of clicks.
Item {
    id: root
    property var options: []
    property int selection: 0
    signal selected(int index)
    implicitWidth: frame.width + 4
    implicitHeight: frame.height

    Rectangle {
        id: frame
        width: row.implicitWidth + 4
        height: row.implicitHeight + 4
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)
        Row {
            id: row
            x: 2
            y: 2
            Repeater {
                model: root.options
                delegate: AbstractButton {
                    id: option
                    required property int index
                    required property string modelData
                    objectName: "inspectorSegment" + index
                    readonly property bool chosen: index === root.selection
                    implicitWidth: label.implicitWidth + 16
                    implicitHeight: 20
                    background: Rectangle {
                        radius: 5
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                       option.chosen ? 0.09 : 0)
                        Behavior on color { QuickMotion {} }
                    }
                    contentItem: Text {
                        id: label
                        text: option.modelData
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: option.chosen ? ThemePalette.primary : ThemePalette.secondary
                    }
                    onClicked: if (!option.chosen) {
                        root.selection = option.index
                        root.selected(option.index)
                    }
                }
            }
        }
    }
}
