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
    // Rows the CEO picked by pressing and dragging over them (-1: none), for copying.
    property int pickFrom: -1
    property int pickTo: -1
    readonly property int pickLow: Math.min(pickFrom, pickTo)
    readonly property int pickHigh: Math.max(pickFrom, pickTo)

    FontMetrics {
        id: metrics
        font.family: Tokens.monoFamily
        font.pixelSize: 12
    }

    Item {
        id: header
        width: parent.width
        height: 34

        // Selectable for copying; a path too long for the room is cut in the middle.
        TextMetrics {
            id: pathMetrics
            font: pathText.font
            text: root.file.displayPath || ""
            elide: Text.ElideMiddle
            elideWidth: pathText.width
        }
        TextEdit {
            id: pathText
            objectName: "fileDiffPath"
            x: 14
            width: Math.max(0, (counts.visible ? counts.x - 8 : parent.width - 14) - x)
            anchors.verticalCenter: parent.verticalCenter
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            clip: true
            text: pathMetrics.elidedText
            textFormat: TextEdit.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: root.ink
            selectionColor: ThemePalette.selection
            selectedTextColor: root.ink
        }
        Row {
            id: counts
            objectName: "fileDiffCounts"
            visible: root.file.binary === false
            x: parent.width - 14 - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "fileDiffAdded"
                text: "+" + (root.file.additions || 0)
                font.family: Tokens.monoFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: DiffTint.added
            }
            Text {
                textFormat: Text.PlainText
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
            // Pressing and dragging picks rows; the wheel and the scroll bars move.
            interactive: false
            activeFocusOnTab: true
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
                required property int index
                width: lines.contentWidth
                mono: metrics.font
                picked: root.pickFrom >= 0 && index >= root.pickLow && index <= root.pickHigh
            }

            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.Copy) && root.pickFrom >= 0) {
                    root.document.lines.copyRows(root.pickLow, root.pickHigh)
                    event.accepted = true
                } else if (event.matches(StandardKey.SelectAll) && lines.count > 0) {
                    root.pickFrom = 0
                    root.pickTo = lines.count - 1
                    event.accepted = true
                }
            }

            // A wheel notch moves three rows at once, sideways with Shift; a touchpad moves
            // by its own distances.
            function scrollBy(dx, dy) {
                let maxX = originX + contentWidth - width
                let minY = originY - topMargin
                let maxY = originY + contentHeight + bottomMargin - height
                contentX = Math.max(originX, Math.min(maxX, contentX + dx))
                contentY = Math.max(minY, Math.min(Math.max(minY, maxY), contentY + dy))
            }
            WheelHandler {
                target: null
                onWheel: (event) => {
                    let pixels = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0
                    let dx = pixels ? event.pixelDelta.x : event.angleDelta.x / 120 * 54
                    let dy = pixels ? event.pixelDelta.y : event.angleDelta.y / 120 * 54
                    if ((event.modifiers & Qt.ShiftModifier) && dx === 0) {
                        dx = dy
                        dy = 0
                    }
                    lines.scrollBy(-dx, -dy)
                    event.accepted = true
                }
            }

            Connections {
                target: root.document
                function onFreshFile() {
                    root.pickFrom = -1
                    root.pickTo = -1
                    lines.contentX = 0
                    lines.positionViewAtBeginning()
                }
            }
            Connections {
                target: lines.model
                function onModelReset() {
                    root.pickFrom = -1
                    root.pickTo = -1
                }
            }
        }

        // Over the rows, clear of the scroll bars.
        MouseArea {
            objectName: "diffLinesPicker"
            x: lines.x
            y: lines.y
            width: lines.width - 12
            height: lines.height - 12
            visible: lines.visible
            acceptedButtons: Qt.LeftButton
            cursorShape: Qt.IBeamCursor

            function rowAt(mouse) {
                let y = Math.max(0, Math.min(mouse.y, height - 1))
                let row = lines.indexAt(lines.contentX + mouse.x, lines.contentY + y)
                if (row < 0) row = mouse.y <= 0 ? 0 : lines.count - 1
                return row
            }
            onPressed: (mouse) => {
                lines.forceActiveFocus()
                let row = rowAt(mouse)
                if ((mouse.modifiers & Qt.ShiftModifier) && root.pickFrom >= 0) {
                    root.pickTo = row
                } else {
                    root.pickFrom = row
                    root.pickTo = row
                }
            }
            onPositionChanged: (mouse) => {
                if (!pressed) return
                // Dragging past an edge moves the rows along.
                if (mouse.y < 0) lines.scrollBy(0, -18)
                else if (mouse.y > height) lines.scrollBy(0, 18)
                root.pickTo = rowAt(mouse)
            }
        }
    }
}
