import QtQuick
import QtQuick.Controls
import Didid

// One login of the vault page: site, name with its badges, username and sites, the last
// use, who may use it, and its menu. A click opens it in the editor once the owner
// confirmed.
Item {
    id: row
    required property var page
    required property string itemId
    required property string name
    required property string site
    required property string sitesText
    required property bool hasCode
    required property bool askEachTime
    required property string username
    required property string detail
    required property string lastUse
    required property var people
    required property bool last
    signal deleteAsked(string id)
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    objectName: "vaultRow_" + name
    implicitHeight: texts.implicitHeight + 24

    Rectangle { anchors.fill: parent; color: row.tint(hover.hovered ? 0.03 : 0) }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: row.page.edit(row.itemId) }

    Item {
        id: content
        x: 14
        width: parent.width - 28
        height: parent.height
        SiteIcon { id: icon; anchors.verticalCenter: parent.verticalCenter; site: row.site; size: 32 }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 14
            anchors.right: usedText.visible ? usedText.left : pile.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            // A long name is cut here, never drawn over the last use and the people.
            clip: true
            Row {
                spacing: 6
                Text {
                    objectName: "vaultRowName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    textFormat: Text.PlainText
                    font: Tokens.font(13.5, Font.DemiBold)
                    color: ThemePalette.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    width: Math.max(0, Math.min(implicitWidth, texts.width - (codeBadge.visible ? codeBadge.width + 6 : 0) - (askBadge.visible ? askBadge.width + 6 : 0)))
                }
                VaultBadge { id: codeBadge; anchors.verticalCenter: parent.verticalCenter; visible: row.hasCode; text: "2FA" }
                VaultBadge { id: askBadge; anchors.verticalCenter: parent.verticalCenter; visible: row.askEachTime; text: "Asks you" }
            }
            Text {
                objectName: "vaultRowDetail"
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(12)
                color: ThemePalette.secondary
            }
        }
        Text {
            id: usedText
            anchors.right: pile.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: row.lastUse !== ""
            text: row.lastUse
            textFormat: Text.PlainText
            font: Tokens.font(11.5)
            color: row.tint(0.45)
        }
        Item {
            id: pile
            anchors.right: menuButton.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(80, faces.implicitWidth)
            height: 22
            FacePile {
                id: faces
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                people: row.people
                size: 22
                limit: 4
            }
        }
        Item {
            id: menuButton
            objectName: "vaultRowMenuButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            SymbolIcon { anchors.centerIn: parent; symbol: "ellipsis"; size: 12; color: ThemePalette.secondary }
            MouseArea { anchors.fill: parent; onClicked: menu.popup(menuButton, 0, menuButton.height) }
            PlainMenu {
                id: menu
                objectName: "vaultRowMenu"
                PlainMenuItem { objectName: "vaultEditItem"; text: "Edit\u2026"; onTriggered: row.page.edit(row.itemId) }
                PlainMenuItem {
                    objectName: "vaultCopyUsernameItem"
                    text: "Copy username"
                    enabled: row.username !== ""
                    onTriggered: row.page.copyUsername(row.itemId)
                }
                PlainMenuItem {
                    objectName: "vaultCopyPasswordItem"
                    text: "Copy password"
                    onTriggered: row.page.copyPassword(row.itemId)
                }
                PlainMenuSeparator {}
                PlainMenuItem { objectName: "vaultDeleteItem"; text: "Delete\u2026"; onTriggered: row.deleteAsked(row.itemId) }
            }
        }
    }
    Rectangle {
        visible: !row.last
        x: 62
        anchors.bottom: parent.bottom
        width: parent.width - 62
        height: 1
        color: row.tint(0.06)
    }
}
