import QtQuick
import QtQuick.Controls
import Didid

// The branch's commits, newest first, with their marks, the divider before what the base
// already has, and "Show more".
Item {
    id: root
    property GitPageModel page
    readonly property GitModel repo: page ? page.active : null

    // Explicit heights: the notes change while the pane may be hidden.
    Text {
        id: noCommits
        x: 6
        y: 6
        visible: list.count === 0
        padding: 20
        text: "No commits yet."
        textFormat: Text.PlainText
        font: Tokens.font(13, Font.Normal)
        color: ThemePalette.secondary
    }
    Text {
        id: noOwn
        objectName: "noOwnCommits"
        x: 6
        y: 6
        visible: list.count > 0 && root.page !== null && root.page.dividerIndex === 0
        leftPadding: 10
        rightPadding: 10
        topPadding: 8
        bottomPadding: 8
        text: "No commits on this branch yet."
        textFormat: Text.PlainText
        font: Tokens.font(12.5, Font.Normal)
        color: ThemePalette.secondary
    }
    Item {
        id: notes
        height: noCommits.visible ? noCommits.implicitHeight : noOwn.visible ? noOwn.implicitHeight : 0
    }
    ListView {
        id: list
        objectName: "historyList"
        x: 6
        y: 6 + notes.height
        width: parent.width - 12
        height: parent.height - 12 - notes.height
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        model: root.repo ? root.repo.history : null
        ScrollBar.vertical: ScrollBar {}
        delegate: Column {
            required property int index
            required property string hash
            required property string shortHash
            required property string author
            required property var date
            required property string subject
            width: list.width
            HistoryDivider {
                objectName: "historyDivider"
                visible: root.page.dividerIndex === index
                width: parent.width
                height: visible ? implicitHeight : 0
                text: root.page.dividerText
            }
            CommitRow {
                objectName: "commitRow_" + index
                width: parent.width
                height: implicitHeight
                subject: parent.subject
                author: parent.author
                date: parent.date
                shortHash: parent.shortHash
                mark: (root.repo, root.repo.ahead, root.repo.notInBaseCount, root.page.commitMark(index))
                selected: root.page.selectionKind === "commit" && root.page.selectionValue === hash
                onPicked: root.page.select("commit", hash)
            }
        }
        footer: Item {
            width: list.width
            height: root.repo && root.repo.hasMoreCommits ? 40 : 0
            ProfileTextButton {
                visible: parent.height > 0
                anchors.centerIn: parent
                width: parent.width
                text: "Show more"
                size: 12.5
                onClicked: root.page.showMore()
            }
        }
    }
}
