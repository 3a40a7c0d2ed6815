import QtQuick
import QtQuick.Controls
import Didid

// The strip above an employee's chat: the office tab, the open side chats, the new-chat
// button and the history of closed chats. Everything it shows and does is the model's.
Item {
    id: root
    objectName: "conversationTabs"
    property string employeeId
    // Off for a strip beside another (split view), so that the key has one owner.
    property bool shortcutEnabled: true
    readonly property alias model: tabsModel
    implicitHeight: 36
    height: 36

    ConversationTabsModel {
        id: tabsModel
        employeeId: root.employeeId
    }

    Shortcut {
        sequence: "Ctrl+Shift+T"
        enabled: root.shortcutEnabled && root.visible && root.employeeId !== ""
        onActivated: tabsModel.newChat()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ThemePalette.primary
        opacity: 0.07
    }

    Flickable {
        id: strip
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.min(row.width, root.width - 8 - history.width - 12)
        contentWidth: row.width
        flickableDirection: Flickable.HorizontalFlick
        clip: true

        Row {
            id: row
            height: 36

            Repeater {
                model: tabsModel.tabs
                delegate: ConversationTabsTab { tabs: tabsModel }
            }

            AbstractButton {
                width: 30
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                background: Item {}
                contentItem: SymbolIcon {
                    symbol: "plus"
                    size: 11.5
                    font.weight: Font.Medium
                    color: ThemePalette.secondary
                }
                PlainTip.visible: hovered
                PlainTip.text: tabsModel.newChatHelp
                onClicked: tabsModel.newChat()
            }
        }
    }

    AbstractButton {
        id: history
        objectName: "chatHistoryButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        hoverEnabled: true
        background: Item {}
        contentItem: SymbolIcon {
            symbol: "clock.arrow.circlepath"
            size: 12
            font.weight: Font.Medium
            color: ThemePalette.secondary
        }
        // Made when it opens and gone when it closes: a chat opens without making it.
        property PlainMenu menu: null
        PlainTip.visible: hovered && !(menu && menu.visible)
        PlainTip.text: "Chat history"
        onClicked: {
            tabsModel.refreshHistory()
            if (!menu) menu = historyMenuComponent.createObject(history)
            menu.popup(history, history.width - menu.width, history.height + 4)
        }

        Component {
            id: historyMenuComponent
            PlainMenu {
                id: historyMenu
                objectName: "chatHistoryMenu"
                onClosed: historyMenu.destroy()
                PlainMenuItem {
                    text: tabsModel.history.count === 0 ? "No closed chats" : "Closed chats"
                    enabled: false
                }
                Instantiator {
                    model: tabsModel.history
                    delegate: PlainMenuItem {
                        required property string sessionId
                        required property string label
                        contentItem: Text {
                            text: label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            color: ThemePalette.primary
                        }
                        onTriggered: tabsModel.reopen(sessionId)
                    }
                    onObjectAdded: (index, object) => historyMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => historyMenu.removeItem(object)
                }
            }
        }
    }
}
