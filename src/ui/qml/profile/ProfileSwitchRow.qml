import QtQuick
import QtQuick.Controls
import Didid

// One switch of the profile: title and detail at the left, the switch at the right, and a
// faint line under it unless it is the last row. The switch shows `on`; a flip asks
// `toggled`, and the stored value comes back through `on`.
Item {
    id: root
    property string title
    property string detail
    property bool on
    property bool last: false
    signal toggled()

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 18
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Tokens.font(13)
            color: ThemePalette.primary
        }
        Text {
            width: parent.width
            text: root.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Tokens.font(11.5)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
    }
    Switch {
        id: toggle
        objectName: root.objectName + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        scale: 0.8
        checked: root.on
        onToggled: {
            root.toggled()
            // The stored value decides what shows.
            checked = Qt.binding(function() { return root.on })
        }
    }
    Rectangle {
        visible: !root.last
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
    }
}
