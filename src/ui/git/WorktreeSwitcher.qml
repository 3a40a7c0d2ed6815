import QtQuick
import QtQuick.Controls
import Didid

// "Working copies": the project folder and the worktrees beside it; a click shows one.
Column {
    id: root
    property GitPageModel page
    bottomPadding: 8

    GitSectionLabel { text: "Working copies" }

    ListView {
        id: list
        objectName: "worktreeList"
        width: root.width
        height: root.page ? root.page.switcherHeight : 2
        interactive: root.page ? root.page.switcherScrolls : false
        clip: true
        spacing: 1
        leftMargin: 6
        rightMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        model: root.page ? root.page.worktrees : null
        delegate: Item {
            id: row
            objectName: "worktreeRow_" + model.path
            width: list.width - 12
            height: 38
            Rectangle {
                anchors.fill: parent
                radius: 7
                color: GitTints.ink(model.selected ? 0.08 : rowHover.hovered ? 0.04 : 0)
            }
            HoverHandler { id: rowHover }
            TapHandler { onTapped: root.page.pick(model.path) }
            Row {
                x: 8
                width: parent.width - 16
                height: parent.height
                spacing: 10
                Item {
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    AvatarView {
                        visible: model.hasAvatar
                        name: model.assigneeName
                        avatar: model.avatar
                        size: 20
                    }
                    Rectangle {
                        visible: model.hasAvatar && model.working
                        x: 20 - 7 + 2
                        y: 20 - 7 + 2
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Qt.rgba(0.36, 0.62, 1.0, 1)
                        border.width: 1.5
                        border.color: ThemePalette.current.windowBackground
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: !model.hasAvatar
                        symbol: model.isMain ? "folder" : "arrow.triangle.branch"
                        size: 11.5
                        color: GitTints.tertiary
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 30 - countText.width - 16
                    spacing: 1
                    Text {
                        width: parent.width
                        text: model.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Tokens.font(12.5, Font.Medium)
                        color: ThemePalette.primary
                    }
                    Text {
                        width: parent.width
                        text: model.secondLine
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.family: Tokens.monoFamily
                        font.pixelSize: 11
                        color: GitTints.tertiary
                    }
                }
            }
            Text {
                id: countText
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: model.changes > 0
                text: model.changes
                textFormat: Text.PlainText
                font.family: Tokens.monoFamily
                font.pixelSize: 11
                color: ThemePalette.secondary
                PlainTip.visible: countHover.hovered
                PlainTip.text: model.changesHelp
                HoverHandler { id: countHover }
            }
        }
    }
    Text {
        visible: root.page && root.page.showHint
        width: root.width
        leftPadding: 14
        rightPadding: 14
        topPadding: 4
        wrapMode: Text.Wrap
        text: "Agents' worktrees appear here when they start coding tasks."
        textFormat: Text.PlainText
        font: Tokens.font(11.5, Font.Normal)
        color: GitTints.tertiary
    }
}
