import QtQuick
import Didid

// The content card without any workspace: the mark, a heading, what a workspace is, and
// the button that starts the workspace wizard.
Item {
    objectName: "welcome"

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 18

        DididMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 52
            animated: true
            tint: ThemePalette.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Start a workspace"
            font.family: Tokens.fontFamily
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: ThemePalette.primary
        }
        Text {
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            text: "A workspace is a team with its own look, people and projects.\nYou're the CEO; a Chief of Staff is hired for you automatically."
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            color: ThemePalette.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 220
            height: button.height + 6
            anchors.horizontalCenter: parent.horizontalCenter
            PrimaryButton {
                id: button
                objectName: "createWorkspace"
                y: 6
                width: 220
                text: "Create a workspace"
                fillColor: Tokens.indigo
                onClicked: Shell.beginNewCompany()
            }
        }
    }
}
