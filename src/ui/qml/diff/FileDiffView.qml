import QtQuick
import QtQuick.Controls
import Didid

// The shown file of a diff document: a header with its path and line counts, then its
// hunks line by line, or why there is nothing to show as text. Only the rows on screen
// are built; lines are never wrapped, so a wide one scrolls sideways. Another file starts
// the view at the top left.
Item {
    id: root
    objectName: "fileDiffView"
    property DiffDocument document

    readonly property var file: document ? document.selected : ({})
    readonly property color ink: ThemePalette.primary

    FontMetrics {
        id: metrics
        font.family: Tokens.monoFamily
        font.pixelSize: 12
    }

    Item {
        id: header
        width: parent.width
        height: 34

        Text {
            objectName: "fileDiffPath"
            x: 14
            width: Math.max(0, counts.x - 8 - x)
            anchors.verticalCenter: parent.verticalCenter
            text: root.file.displayPath || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: root.ink
        }
        Row {
            id: counts
            objectName: "fileDiffCounts"
            visible: root.file.binary === false
            x: parent.width - 14 - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                objectName: "fileDiffAdded"
                text: "+" + (root.file.additions || 0)
                font.family: Tokens.monoFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DiffTint.added
            }
            Text {
                objectName: "fileDiffRemoved"
                text: "\u2212" + (root.file.deletions || 0)
                font.family: Tokens.monoFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DiffTint.removed
            }
        }
    }
    PageHairline {
        id: divider
        y: header.height
        width: parent.width
    }

    Item {
        id: content
        y: header.height + 1
        width: parent.width
        height: parent.height - y

        EmptyState {
            objectName: "fileDiffPlaceholder"
            anchors.fill: parent
            visible: root.document !== null && root.document.placeholderTitle !== ""
            symbol: root.document ? root.document.placeholderSymbol : ""
            title: root.document ? root.document.placeholderTitle : ""
            message: root.document ? root.document.placeholderMessage : ""
        }

        ListView {
            id: lines
            objectName: "diffLines"
            anchors.fill: parent
            visible: root.document !== null && root.document.placeholderTitle === ""
            clip: true
            model: root.document ? root.document.lines : null
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            bottomMargin: 12
            // The widest line decides the content's width; short lines still tint to the edge.
            contentWidth: Math.max(width, 110 + metrics.advanceWidth("0") * (model ? model.widestColumns : 0) + 16)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: DiffLineRow {
                required property string kind
                required property string oldNumber
                required property string newNumber
                required property string sign
                required property string text
                width: lines.contentWidth
                lineText: text
                mono: metrics.font
            }

            Connections {
                target: root.document
                function onFreshFile() {
                    lines.contentX = 0
                    lines.positionViewAtBeginning()
                }
            }
        }
    }
}
