import QtQuick
import QtQuick.Controls
import Didid

// The agent's thinking, folded behind "Thought"; a click shows the whole text.
Column {
    id: root
    property string text
    property bool expanded: false
    // Shown for another item (a row made once and used again): folded, as a new row.
    function reset() { expanded = false }
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                               ThemePalette.primary.b, 0.45)
    spacing: 6

    AbstractButton {
        objectName: "thinkingHeader"
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        onClicked: root.expanded = !root.expanded
        contentItem: Row {
            id: label
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Thought"
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: root.tertiary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 8
                font.weight: Font.DemiBold
                color: root.tertiary
                rotation: root.expanded ? 90 : 0
                Behavior on rotation { SpringMotion {} }
            }
        }
    }
    Loader {
        width: root.width
        active: root.expanded
        visible: active
        sourceComponent: Item {
            implicitHeight: body.implicitHeight
            Rectangle {
                width: 1
                height: parent.height
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            }
            TextEdit {
                id: body
                objectName: "thinkingText"
                x: 10
                width: parent.width - 10
                text: root.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: ThemePalette.secondary
            }
        }
    }
}
