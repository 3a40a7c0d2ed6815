import QtQuick
import QtQuick.Controls
import Didid

// One catalogue app: logo, name, a "Connected" mark for an app in use, a one-line summary
// and, on hover or while its own sign-in runs, its action.
Item {
    id: tile
    objectName: "catalogTile_" + slug
    property AppsPageModel page
    property string slug
    property string name
    property string summary
    property string logo
    property bool connectable: false
    readonly property bool hovering: hover.hovered
    readonly property string status: page && page.statuses[slug] !== undefined ? page.statuses[slug] : ""
    readonly property string connecting: page && page.apps ? page.apps.connecting : ""
    readonly property string action: page ? page.tileAction(status, connecting, slug, connectable, hovering) : ""
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    implicitHeight: 58
    height: 58

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: tile.tint(tile.hovering ? 0.045 : 0)
        Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    }
    HoverHandler { id: hover }

    AppLogo {
        id: logoView
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        url: tile.logo
        name: tile.name
        size: 30
    }
    Column {
        anchors.left: logoView.right
        anchors.leftMargin: 12
        anchors.right: actionHolder.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                id: nameText
                width: Math.min(implicitWidth, parent.width - (mark.visible ? mark.implicitWidth + 6 : 0))
                anchors.verticalCenter: parent.verticalCenter
                text: tile.name
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.Medium)
                color: ThemePalette.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: mark
                objectName: "catalogConnected"
                visible: tile.status === "active"
                anchors.verticalCenter: parent.verticalCenter
                text: "Connected"
                font: Tokens.font(11.5)
                color: tile.tint(0.45)
            }
        }
        Text {
            width: parent.width
            // A blank line keeps every tile two lines high.
            text: tile.summary.length > 0 ? tile.summary : " "
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: tile.tint(0.45)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Item {
        id: actionHolder
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: tile.action === "" ? 0 : Math.max(spinner.visible ? 16 : 0, button.visible ? button.implicitWidth : 0)
        height: 28
        BusyIndicator {
            id: spinner
            objectName: "catalogSigningIn"
            anchors.centerIn: parent
            width: 16
            height: 16
            visible: tile.action === "spinner"
            running: visible
            PlainTip.visible: spinnerHover.hovered
            PlainTip.text: "Signing in…"
            HoverHandler { id: spinnerHover }
        }
        HeaderButton {
            id: button
            objectName: "catalogAction"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.action === "connect" || tile.action === "connectDisabled" || tile.action === "setup"
            opacity: visible ? (enabled ? 1 : 0.4) : 0
            prominent: tile.action !== "setup"
            enabled: tile.action !== "connectDisabled"
            text: tile.action === "setup" ? "Set up" : "Connect"
            PlainTip.visible: tile.action === "setup" && hovered
            PlainTip.delay: 600
            PlainTip.text: tile.name + " needs its own sign-in settings in the Composio dashboard first."
            onClicked: {
                if (tile.action === "setup") tile.page.openDashboard()
                else if (tile.page && tile.page.apps) tile.page.apps.connectSlug(tile.slug)
            }
        }
    }
}
