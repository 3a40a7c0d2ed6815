import QtQuick
import Didid

// The engine scene's terminal-like card: one row per command-line tool, each "looking" for
// a moment, then found with a note, or missing with the command that installs it (which
// the CEO can select and copy). It shows what the tour's check found; it checks nothing.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock
    property TourActions actions

    EngineCheckModel {
        id: check
        clock: root.clock
        actions: root.actions
    }

    Item {
        id: card
        objectName: "engineCard"
        width: 520
        height: rows.implicitHeight + 44
        x: 500 - width / 2
        y: 320 - height / 2
        scale: check.scale
        opacity: check.opacity
        visible: opacity > 0.001
        enabled: check.interactive

        // Shadow: black 0.5, radius 30, 14 down.
        SoftShadow {
            x: -spread
            y: 14 - spread
            width: card.width + 2 * spread
            height: card.height + 2 * spread
            radius: 16
            blur: 30
            spread: 36
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(0.09, 0.09, 0.09, 0.94)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }

        Column {
            id: rows
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 12

            Repeater {
                model: 3
                Row {
                    id: line
                    required property int index
                    readonly property var row: check.rows[index]
                    objectName: "engineRow" + index
                    width: rows.width
                    spacing: 10
                    opacity: row.opacity
                    transform: Translate { y: line.row.offset }

                    Item {
                        width: 14
                        height: label.height
                        Text {
                            anchors.centerIn: parent
                            visible: line.row.mark === "pending"
                            text: "\u203a"
                            color: Qt.rgba(1, 1, 1, 0.5)
                            font.family: Tokens.monoFamily
                            font.pixelSize: 13
                        }
                        SymbolIcon {
                            objectName: "engineMark" + line.index
                            anchors.centerIn: parent
                            visible: line.row.mark !== "pending"
                            readonly property var marks: ({ found: "checkmark", failed: "xmark" })
                            symbol: marks[line.row.mark] || "minus"
                            size: 11
                            font.bold: true
                            color: line.row.mark === "found" ? Qt.rgba(0.45, 0.9, 0.6, 1)
                                 : line.row.mark === "failed" ? Qt.rgba(1, 0.5, 0.45, 1)
                                 : Qt.rgba(1, 1, 1, 0.45)
                        }
                    }
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: line.row.label
                        color: "white"
                        font.family: Tokens.monoFamily
                        font.pixelSize: 13
                    }
                    // The tool's own words (its version) are shown as plain text.
                    Text {
                        objectName: "engineStatus" + line.index
                        visible: !line.row.selectable
                        width: Math.min(implicitWidth, rows.width - 24 - label.width - 10)
                        text: line.row.status
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Qt.rgba(1, 1, 1, line.row.statusOpacity)
                        font.family: Tokens.monoFamily
                        font.pixelSize: 13
                    }
                    TextEdit {
                        objectName: "engineHint" + line.index
                        visible: line.row.selectable
                        text: line.row.status
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        selectionColor: Qt.rgba(1, 1, 1, 0.25)
                        selectedTextColor: "white"
                        color: Qt.rgba(1, 1, 1, line.row.statusOpacity)
                        font.family: Tokens.monoFamily
                        font.pixelSize: 13
                    }
                }
            }
        }
    }
}
