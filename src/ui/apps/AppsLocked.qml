import QtQuick
import Didid

// The Apps page while no working key is installed: what connecting apps gives, and the way
// to the settings section where the key is entered. The same for every key state.
Item {
    id: root
    objectName: "appsLocked"
    property AppsPageModel page

    Column {
        id: block
        width: Math.min(380, root.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        // Centred in the space above 60 points kept free below.
        y: Math.max(0, (root.height - 60 - height) / 2)
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Connect the tools your team uses"
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Add a Composio key in Settings and employees can use Gmail, Slack, Notion and hundreds more, as you."
            font: Tokens.font(13)
            color: ThemePalette.secondary
        }
        Item {
            width: parent.width
            height: openSettings.implicitHeight + 4
            HeaderButton {
                id: openSettings
                objectName: "appsOpenSettings"
                y: 4
                anchors.horizontalCenter: parent.horizontalCenter
                prominent: true
                text: "Open Settings"
                onClicked: if (root.page) root.page.openSettings()
            }
        }
    }
}
