import QtQuick
import QtQuick.Controls
import Didid

// The CEO's node at the top of the chart: a capsule with "You" and "CEO". A click does
// nothing; its menu hires someone with the hire flow's own default manager.
Item {
    id: root
    property var chart
    property bool targeted: false
    readonly property color primary: ThemePalette.primary
    readonly property color accent: ThemePalette.accent
    implicitWidth: content.implicitWidth + 6 + 12
    implicitHeight: 32
    width: implicitWidth
    height: 32

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: ThemePalette.cardFill
    }
    Rectangle {
        objectName: "orgRootFill"
        anchors.fill: parent
        radius: height / 2
        color: root.targeted ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.1)
                             : Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.03)
        border.width: 1
        border.color: root.targeted ? root.accent : Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.1)
    }
    Row {
        id: content
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
        AvatarView {
            anchors.verticalCenter: parent.verticalCenter
            name: "You"
            avatar: ({ "hue": 0, "glyphSeed": "ceo" })
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "You"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "CEO"
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: ThemePalette.secondary
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.openMenu()
    }
    // Made when it opens and gone when it closes: a chart or list of many rows would
    // otherwise make every row's entries before anything shows.
    property PlainMenu menu: null
    function openMenu(...at) {
        if (!root.menu) root.menu = menuComponent.createObject(root)
        root.menu.popup(...at)
    }
    Component {
        id: menuComponent
        PlainMenu {
            id: menu
            objectName: "orgRootMenu"
            onClosed: menu.destroy()
            PlainMenuItem {
                text: "Hire someone"
                onTriggered: root.chart.hire("")
            }
        }
    }
}
