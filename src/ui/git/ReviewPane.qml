import QtQuick
import QtQuick.Controls
import Didid

// A worktree's changes against its base: the summary, then one row per file.
Item {
    id: root
    property GitPageModel page
    readonly property GitModel repo: page ? page.active : null

    BusyIndicator {
        anchors.centerIn: parent
        visible: !root.repo || !root.repo.reviewLoaded
        running: visible
        width: 24
        height: 24
    }
    ListView {
        id: list
        objectName: "reviewList"
        visible: root.repo && root.repo.reviewLoaded
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        spacing: 1
        boundsBehavior: Flickable.StopAtBounds
        model: root.repo ? root.repo.review : null
        ScrollBar.vertical: ScrollBar {}
        header: Column {
            objectName: "reviewSummary"
            width: list.width
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 10
            spacing: 3
            Row {
                spacing: 6
                Text {
                    objectName: "reviewFiles"
                    text: root.page ? root.page.reviewFilesText : ""
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    text: "+" + (root.repo ? root.repo.reviewAdditions : 0)
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 12
                    color: DiffTint.added
                }
                Text {
                    text: "\u2212" + (root.repo ? root.repo.reviewDeletions : 0)
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 12
                    color: DiffTint.removed
                }
            }
            Text {
                objectName: "reviewSentence"
                width: list.width - 20
                wrapMode: Text.Wrap
                text: root.page ? root.page.reviewSentence : ""
                textFormat: Text.PlainText
                font: Tokens.font(11, Font.Normal)
                color: GitTints.tertiary
            }
        }
        delegate: ReviewFileRow {
            objectName: "reviewRow_" + model.key
            width: list.width
            letter: model.letter
            name: model.name
            directory: model.directory
            additions: model.additions
            deletions: model.deletions
            binary: model.isBinary
            selected: root.page.selectionKind === "reviewFile" && root.page.selectionValue === model.key
            onPicked: root.page.select("reviewFile", model.key)
        }
    }
}
