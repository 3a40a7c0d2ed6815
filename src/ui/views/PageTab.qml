import QtQuick
import QtQuick.Controls
import Didid

// One tab of a page's toolbar: its title and an optional count; the page owns the selection.
AbstractButton {
    id: root
    property bool selected: false
    property int count: 0
    hoverEnabled: true
    implicitWidth: content.implicitWidth
    height: parent ? parent.height : 40
    background: Item {}
    contentItem: Item {
        implicitWidth: content.implicitWidth
        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                text: root.text
                // A project's or a person's name.
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: root.selected ? ThemePalette.primary : ThemePalette.secondary
                opacity: Views.tabOpacity(root.selected, root.hovered)
            }
            PageTabCount { count: root.count; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
