import QtQuick
import QtQuick.Controls
import Didid

// One commit: subject, the rest of its message, author, date, the hash button, then its diff.
Item {
    id: root
    property GitPageModel page
    readonly property var commit: page ? page.detailCommit : ({})
    property bool copied: false
    onCommitChanged: copied = false

    Column {
        id: head
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        TextEdit {
            objectName: "commitSubject"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: root.commit.subject || ""
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
        }
        TextEdit {
            objectName: "commitBody"
            visible: text.length > 0
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: root.page ? root.page.detailBody : ""
            font: Tokens.font(12.5, Font.Normal)
            color: ThemePalette.secondary
        }
        // Author and date, and the hash at the right; the hash goes under them when the
        // line is too short for all three.
        Item {
            id: meta
            readonly property bool twoLines: byline.implicitWidth + 12 + copyHash.width > width
            width: parent.width
            height: twoLines ? 52 : 26
            Row {
                id: byline
                height: 26
                spacing: 6
                Text {
                    objectName: "commitAuthor"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, meta.width - date.implicitWidth - (merge.visible ? merge.implicitWidth + 6 : 0) - 6)
                    text: root.commit.author || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Tokens.font(12.5, Font.Medium)
                    color: ThemePalette.primary
                }
                Text {
                    id: date
                    objectName: "commitDate"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.commit.date ? Qt.formatDateTime(root.commit.date, "d MMM yyyy, HH:mm") : ""
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5, Font.Normal)
                    color: ThemePalette.secondary
                }
                Text {
                    id: merge
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.commit.isMerge === true
                    text: "\u00b7 merge"
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5, Font.Normal)
                    color: ThemePalette.secondary
                }
            }
            ProfileTextButton {
                id: copyHash
                objectName: "copyHash"
                x: meta.twoLines ? 0 : meta.width - width
                y: (meta.twoLines ? 26 : 0) + (26 - height) / 2
                text: root.copied ? "Copied" : (root.commit.shortHash || "")
                size: 12.5
                PlainTip.visible: hovering
                PlainTip.text: "Copy the full hash"
                onClicked: {
                    root.page.copy(root.commit.hash)
                    root.copied = true
                }
            }
        }
    }
    Rectangle {
        id: rule
        y: head.y + head.height + 16
        width: parent.width
        height: 1
        color: GitTints.ink(0.07)
    }
    Item {
        y: rule.y + 1
        width: parent.width
        height: parent.height - y
        BusyIndicator {
            anchors.centerIn: parent
            visible: root.page && root.page.detailLoading
            running: visible
            width: 24
            height: 24
        }
        GitPlaceholder {
            anchors.fill: parent
            visible: root.page && !root.page.detailLoading && root.page.detailNoFiles
            text: "This commit doesn't change any files."
        }
        DiffView {
            objectName: "commitFiles"
            anchors.fill: parent
            visible: root.page && !root.page.detailLoading && !root.page.detailNoFiles
            document: root.page ? root.page.detailDiff : null
        }
    }
}
