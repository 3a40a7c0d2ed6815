import QtQuick
import Didid

// One switch of the profile: title and detail at the left, the switch at the right, and a
// faint line under it unless it is the last row. The switch shows `on`; a click asks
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
    // A small switch: it shows the stored value; a click asks for the flip.
    Rectangle {
        id: toggle
        objectName: root.objectName + "Switch"
        readonly property bool checked: root.on
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 30
        implicitHeight: 18
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: checked ? Tokens.indigo
                       : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.15)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
        Rectangle {
            width: 14; height: 14; radius: 7
            y: 2
            x: toggle.checked ? toggle.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: Tokens.quick.duration; easing: Tokens.quick.easing } }
        }
        TapHandler { onTapped: root.toggled() }
        Accessible.role: Accessible.CheckBox
        Accessible.checked: checked
        Accessible.name: root.title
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
