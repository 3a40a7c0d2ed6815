import QtQuick
import QtQuick.Controls
import Didid

// One employee's node: avatar with status, name, title and, while working, what they are
// doing. A click opens their page; the menu opens it too, hires a report for them, or pins
// them to the sidebar. Pressed and moved, it drags `dragTarget` (the page's preview).
// The drag's highlight (`targeted`) wins over the hover look.
Item {
    id: node
    property var chart
    property string employeeId
    property string name
    property string title
    property string line
    property var avatar: ({})
    property string status: "idle"
    property string tooltip
    property string hireReportTitle
    property string pinTitle
    property bool targeted: false
    // False for the drag preview: a picture of the node only.
    property bool interactive: true
    property Item dragTarget: null
    property bool hovering: false
    readonly property bool dragging: press.drag.active
    // Where the pointer is within `dragTarget` while dragging: the drop lands under the
    // pointer, although the target starts moving only after the threshold.
    property real hotX: 0
    property real hotY: 0
    // The press became a drag and was let go: the page drops the preview.
    signal dragReleased
    readonly property color primary: ThemePalette.primary
    readonly property color accent: ThemePalette.accent
    width: 180
    height: 54

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: ThemePalette.cardFill
    }
    Rectangle {
        objectName: "orgNodeFill"
        anchors.fill: parent
        radius: 10
        color: node.targeted ? Qt.rgba(node.accent.r, node.accent.g, node.accent.b, 0.1)
                             : Qt.rgba(node.primary.r, node.primary.g, node.primary.b, node.hovering ? 0.06 : 0.03)
        border.width: 1
        border.color: node.targeted ? node.accent
                                    : Qt.rgba(node.primary.r, node.primary.g, node.primary.b, node.hovering ? 0.18 : 0.1)
        Behavior on color { enabled: !node.targeted; ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    }
    Row {
        x: 11
        width: parent.width - 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        StatusAvatar {
            anchors.verticalCenter: parent.verticalCenter
            name: node.name
            avatar: node.avatar
            status: node.status
            size: 28
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - 9
            spacing: 1
            Text {
                objectName: "orgNodeName"
                width: parent.width
                text: node.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.font(12.5, Font.DemiBold)
                color: node.primary
            }
            Text {
                objectName: "orgNodeTitle"
                width: parent.width
                text: node.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: ThemePalette.secondary
            }
            Text {
                objectName: "orgNodeLine"
                visible: node.line !== ""
                width: parent.width
                text: node.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Tokens.font(10.5)
                color: Qt.rgba(node.primary.r, node.primary.g, node.primary.b, 0.45)
            }
        }
    }

    MouseArea {
        id: press
        anchors.fill: parent
        enabled: node.interactive
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.PointingHandCursor
        drag.target: node.dragTarget
        drag.threshold: 6
        property bool dragged: false
        onContainsMouseChanged: node.hovering = containsMouse
        onPressed: dragged = false
        onPositionChanged: (mouse) => {
            if (!drag.active || !node.dragTarget) return
            dragged = true
            const at = node.dragTarget.mapFromItem(press, mouse.x, mouse.y)
            node.hotX = at.x
            node.hotY = at.y
        }
        onReleased: if (dragged) node.dragReleased()
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) node.openMenu()
            else if (!dragged) node.chart.open(node.employeeId)
        }
    }
    // The status line comes from the agent: plain text.
    PlainToolTip {
        objectName: "orgNodeTip"
        visible: press.containsMouse && !press.drag.active && node.tooltip !== ""
        delay: 600
        text: node.tooltip
        contentItem: Text {
            text: node.tooltip
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(12)
            color: ThemePalette.primary
        }
    }
    // Made when it opens and gone when it closes: a chart or list of many rows would
    // otherwise make every row's entries before anything shows.
    property PlainMenu menu: null
    function openMenu(...at) {
        if (!node.menu) node.menu = menuComponent.createObject(node)
        node.menu.popup(...at)
    }
    Component {
        id: menuComponent
        PlainMenu {
            id: menu
            objectName: "orgNodeMenu"
            onClosed: menu.destroy()
            PlainMenuItem {
                text: "Open"
                onTriggered: node.chart.open(node.employeeId)
            }
            PlainMenuItem {
                text: node.hireReportTitle
                onTriggered: node.chart.hire(node.employeeId)
            }
            PlainMenuItem {
                text: node.pinTitle
                onTriggered: node.chart.togglePin(node.employeeId)
            }
        }
    }
}
