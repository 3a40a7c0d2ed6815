import QtQuick
import QtQuick.Controls
import Didid

// A project folder that is not a git repository yet, and the offer to make it one.
Item {
    id: root
    property GitModel repo
    Column {
        x: 28
        y: 28
        width: Math.min(520, parent.width - 56)
        spacing: 12
        Text {
            text: "This folder isn't a git repository"
            textFormat: Text.PlainText
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Set up git to keep a history of every change the team makes, and to give each coding task its own worktree so agents don't get in each other's way."
            textFormat: Text.PlainText
            font: Tokens.font(13, Font.Normal)
            color: ThemePalette.secondary
        }
        Text {
            width: parent.width
            elide: Text.ElideMiddle
            text: root.repo ? root.repo.folder : ""
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
        }
        PlainButton {
            objectName: "setUpGit"
            topInset: 4
            enabled: root.repo && !root.repo.isBusy
            text: root.repo && root.repo.isBusy ? root.repo.busy : "Set up git here"
            onClicked: root.repo.initialize()
        }
    }
}
