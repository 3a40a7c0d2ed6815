import QtQuick
import Didid

// The selectable row of sidebar-like lists: leading view (an icon by symbol, or any item
// given as `leading`), the title on one line, and a trailing view at the right edge.
Item {
    id: root
    property string title
    property string symbol
    property bool selected: false
    property bool dimmed: false
    // A row that selects what it names (a page, an employee) acts on the mouse's press, as
    // a sidebar does: what it opens is on its way while the button is still down. An action
    // row acts on the click, and a touch only on its tap (it may be the start of a flick).
    property bool selectsOnPress: false
    property Component leading
    property Component trailing
    property var spacePalette: ThemePalette.current
    readonly property bool hovering: hover.hovered
    readonly property color labelColor: selected ? spacePalette.selectedLabel : spacePalette.onGlass
    signal clicked
    implicitHeight: Tokens.rowHeight
    height: Tokens.rowHeight
    implicitWidth: 200

    // The hover fill fades with the quick animation; the selection follows whatever
    // animation the caller's change carries (none of its own).
    Rectangle {
        id: bg
        anchors.fill: parent
        radius: Tokens.rowRadius
        color: root.spacePalette.hover
        opacity: root.hovering && !root.selected ? 1 : 0
        Behavior on opacity { QuickMotion {} }
    }
    // Shadow of the selected row: black at 0.1, 1 point down.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: Tokens.rowRadius
        visible: root.selected
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    Rectangle {
        anchors.fill: parent
        radius: Tokens.rowRadius
        visible: root.selected
        color: root.spacePalette.selection
    }
    Row {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        opacity: root.dimmed ? 0.55 : 1

        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            Loader {
                anchors.centerIn: parent
                sourceComponent: root.leading ? root.leading : (root.symbol.length > 0 ? iconComponent : null)
            }
        }
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, content.width - 18 - 9 - 9 - 4 - trailingLoader.width)
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.labelColor
            font: Tokens.sidebar
        }
        Item { width: 4; height: 1 }
        Loader {
            id: trailingLoader
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.trailing
        }
    }
    Component {
        id: iconComponent
        SidebarIcon { symbol: root.symbol; color: root.labelColor }
    }
    HoverHandler { id: hover }
    ButtonTap {
        id: tap
        property bool actedOnPress: false
        onPressedChanged: {
            if (!pressed) return
            actedOnPress = root.selectsOnPress && point.device.type === PointerDevice.Mouse
            if (actedOnPress) root.clicked()
        }
        onTapped: if (!actedOnPress) root.clicked()
    }
    // Keys typed before the button is let go reach what the click opens (what a press opened
    // has them already).
    PressKeys { pressed: tap.pressed && !tap.actedOnPress }
}
