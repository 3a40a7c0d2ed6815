import QtQuick
import QtQuick.Controls
import Didid

// One connected app of the workspace: its status or who uses it, a click for who may use
// it, and a menu to cancel a waiting sign-in or disconnect.
Item {
    id: root
    objectName: "connectedAppCard_" + (row.slug || "")
    // The connection row: {slug, name, logoURL, status}.
    property var row: ({})
    property bool showingAccess: false
    property bool confirmDisconnect: false
    readonly property bool active: row.status === "active"
    readonly property bool hovering: hover.hovered
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    implicitHeight: 62
    implicitWidth: 300

    AppAccessModel {
        id: access
        app: root.row.slug || ""
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.tint(root.hovering ? 0.055 : 0.03)
        border.width: 1
        border.color: root.tint(0.08)
        Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    }

    HoverHandler { id: hover }
    TapHandler {
        objectName: "connectedAppCardTap"
        onTapped: if (root.active) root.showingAccess = true
    }
    PlainTip.visible: root.active && hover.hovered
    PlainTip.delay: 600
    PlainTip.text: "Choose who can use " + (root.row.name || "")

    AppLogo {
        id: logo
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        url: root.row.logoURL || ""
        name: root.row.name || ""
        size: 30
    }
    Column {
        anchors.left: logo.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: root.row.name || ""
            textFormat: Text.PlainText
            font: Tokens.font(13, Font.Medium)
            color: ThemePalette.primary
        }
        Text {
            objectName: "connectedAppStatus"
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: access.statusLine(root.row.status || "", access.usage)
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: root.row.status === "failed" ? "orange" : root.tint(0.45)
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(pile.visible ? pile.implicitWidth : 0, menuButton.implicitWidth)
        height: 28
        FacePile {
            id: pile
            objectName: "connectedAppUsers"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: access.users.length > 0
            opacity: root.hovering ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
            people: access.users
            size: 20
            limit: 4
            ring: ThemePalette.windowBackground
        }
        HeaderMenu {
            id: menuButton
            objectName: "connectedAppMenu"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            square: true
            iconOnly: true
            symbol: "ellipsis"
            opacity: root.hovering ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
            PlainMenuItem {
                objectName: "connectedAppWho"
                text: "Who Can Use It…"
                readonly property bool offered: root.active
                visible: offered
                height: visible ? implicitHeight : 0
                onTriggered: root.showingAccess = true
            }
            PlainMenuItem {
                objectName: "connectedAppCancelSignIn"
                text: "Cancel Sign-In"
                readonly property bool offered: root.row.status === "pending" && AppModel.apps.connecting === root.row.slug
                visible: offered
                height: visible ? implicitHeight : 0
                onTriggered: AppModel.apps.cancelConnect()
            }
            PlainMenuSeparator {}
            PlainMenuItem {
                objectName: "connectedAppDisconnect"
                text: "Disconnect " + (root.row.name || "") + "…"
                onTriggered: root.confirmDisconnect = true
            }
        }
    }

    PlainPopup {
        id: accessPopup
        objectName: "appAccessPopup"
        y: root.height + 4
        padding: 0
        visible: root.showingAccess
        onClosed: root.showingAccess = false
        Loader {
            active: root.showingAccess
            sourceComponent: AppAccessPopover { row: root.row }
        }
    }

    Dialog {
        id: disconnectDialog
        objectName: "disconnectDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        implicitWidth: 420
        visible: root.confirmDisconnect
        onClosed: root.confirmDisconnect = false
        title: "Disconnect " + (root.row.name || "") + "?"
        header: DialogTitle { text: disconnectDialog.title }
        PlainLabel {
            width: disconnectDialog.availableWidth
            text: "No one in this workspace can use it after this. Other workspaces keep their own connections. You can connect it again any time."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PlainButton {
                objectName: "disconnectConfirm"
                text: "Disconnect"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    AppModel.apps.disconnectApp(root.row.slug)
                    root.confirmDisconnect = false
                }
            }
            PlainButton {
                objectName: "disconnectCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
