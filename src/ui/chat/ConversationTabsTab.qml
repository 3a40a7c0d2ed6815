import QtQuick
import QtQuick.Controls
import Didid

// One tab of the conversation strip: the working dot, the title or its rename field, and
// for a side chat its rename and close buttons. A row of the strip's model.
Item {
    id: tab
    objectName: "conversationTab"
    required property var tabs
    required property string key
    required property string sessionId
    required property string title
    required property bool running
    required property bool selected
    required property bool office
    required property string help
    readonly property bool editing: !office && tabs.renaming === sessionId
    height: 36
    width: content.width + 24

    HoverHandler { id: hover }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: tab.tabs.select(tab.key)
        onDoubleTapped: if (!tab.office) tab.tabs.beginRename(tab.sessionId)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !tab.office
        onTapped: tab.openMenu()
    }

    // The help holds a chat's title: drawn as plain text like the title itself.
    PlainToolTip {
        visible: hover.hovered && !tab.editing
        delay: 600
        text: tab.help
        contentItem: Text {
            text: tab.help
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: ThemePalette.primary
        }
    }

    Row {
        id: content
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        Rectangle {
            id: dot
            visible: tab.running
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: Tokens.employeeStatusColor("working")
            opacity: tabPulse.value
            PulseFade {
                id: tabPulse
                target: dot
                running: Motion.enabled && Motion.seen(dot.visible, dot.Window.visibility)
                to: 0.35
                duration: 800
            }
        }

        Text {
            visible: !tab.editing
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 180)
            text: tab.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Tokens.font(12.5, tab.selected ? Font.Medium : Font.Normal)
            color: tab.selected ? ThemePalette.primary : ThemePalette.secondary
        }

        PlainTextField {
            id: field
            objectName: "tabRenameField"
            visible: tab.editing
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            padding: 0
            background: Item {}
            font: Tokens.font(12.5, Font.Medium)
            color: ThemePalette.primary
            text: tab.tabs.renameText
            onTextEdited: tab.tabs.renameText = text
            Keys.onReturnPressed: tab.tabs.commitRename()
            Keys.onEnterPressed: tab.tabs.commitRename()
            Keys.onEscapePressed: tab.tabs.cancelRename()
            onVisibleChanged: if (visible) { forceActiveFocus(); selectAll() }
        }

        ConversationTabsAction {
            visible: !tab.office && !tab.editing && tab.selected
            symbol: "pencil"
            help: "Rename"
            onClicked: tab.tabs.beginRename(tab.sessionId)
        }
        ConversationTabsAction {
            visible: !tab.office && !tab.editing && (tab.selected || hover.hovered)
            symbol: "xmark"
            help: "Close this chat (it stays in history)"
            onClicked: tab.tabs.close(tab.sessionId)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        height: 2
        color: ThemePalette.primary
        opacity: tab.selected ? 0.75 : 0
    }

    // Made when it opens and gone when it closes: every tab would make one otherwise.
    property PlainMenu menu: null
    function openMenu() {
        if (!tab.menu) tab.menu = contextMenuComponent.createObject(tab)
        tab.menu.popup()
    }
    Component {
        id: contextMenuComponent
        PlainMenu {
            id: contextMenu
            onClosed: contextMenu.destroy()
            PlainMenuItem { text: "Rename\u2026"; onTriggered: tab.tabs.beginRename(tab.sessionId) }
            PlainMenuItem { text: "Close"; onTriggered: tab.tabs.close(tab.sessionId) }
        }
    }
}
