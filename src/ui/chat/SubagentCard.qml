import QtQuick
import QtQuick.Controls
import Didid

// A sub-agent the employee started: its task, status, what it does now or what it
// reported, and its figures; the steps list opens from the figures row. The creator hands
// in the call and, as `steps`, a component that lists its child calls.
Rectangle {
    id: root
    objectName: "subagentCard"
    property alias session: card.session
    property alias toolUseId: card.toolUseId
    property alias input: card.input
    property alias hasResult: card.hasResult
    property alias resultText: card.resultText
    property alias resultIsError: card.resultIsError
    property alias childCount: card.childCount
    property alias lastChildPhrase: card.lastChildPhrase
    property alias lastNote: card.lastNote
    property alias storedEvent: card.storedEvent
    property alias live: card.live
    property Component steps
    property bool showSteps: false
    property bool showReport: false
    // Shown for another call (a row made once and used again): folded, as a new card.
    function reset() {
        showSteps = false
        showReport = false
    }
    readonly property alias model: card
    readonly property bool failed: card.phase === "failed"
    readonly property color ink: ThemePalette.primary
    readonly property color orange: Qt.rgba(1, 0.58, 0, 1)
    width: Math.min(parent ? parent.width : 680, 680)
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.035)

    SubagentCardModel { id: card }

    Column {
        id: column
        x: 14; y: 12
        width: parent.width - 28
        spacing: 8
        Row {
            width: parent.width
            spacing: 10
            Item {
                width: 16; height: 16
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: card.phase === "failed" ? Qt.rgba(1, 0.58, 0, 0.18)
                         : card.phase === "done" ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.1) : "transparent"
                    border.width: card.phase === "running" ? 1.5 : 0
                    border.color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.15)
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    visible: card.phase !== "running"
                    symbol: root.failed ? "exclamationmark" : "checkmark"
                    size: card.phase === "failed" ? 8 : 7.5
                    color: card.phase === "failed" ? root.orange : ThemePalette.secondary
                }
                RunningMark {
                    objectName: "subagentRunning"
                    anchors.fill: parent
                    visible: card.phase === "running"
                    size: 6
                    color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
                }
            }
            Text {
                width: parent.width - 26 - meta.implicitWidth - 10
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.ink
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.Medium
            }
            Text {
                id: meta
                text: card.meta
                textFormat: Text.PlainText
                color: card.phase === "failed" ? root.orange : Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
            }
        }
        Text {
            id: progressLine
            x: 26
            width: parent.width - 26
            visible: card.phase === "running" && card.progress.length > 0
            text: card.progress
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(12.5)
            opacity: progressPulse.value
            PulseFade {
                id: progressPulse
                target: progressLine
                running: Motion.enabled && Motion.seen(progressLine.visible, progressLine.Window.visibility)
                to: 0.5
            }
        }
        Column {
            x: 26
            width: parent.width - 26
            spacing: 4
            visible: card.phase !== "running" && card.hasReport
            // Folded, three whole lines of the report as its paragraphs set them. A view onto
            // the report, not a cut: the lines below are there for More.
            Flickable {
                width: parent.width
                interactive: false
                clip: true
                contentWidth: width
                contentHeight: report.implicitHeight
                height: root.showReport ? report.implicitHeight : Math.min(report.implicitHeight, threeLines.implicitHeight)
                MarkdownText { id: report; width: parent.width; text: card.report; size: 13; foreground: ThemePalette.secondary }
                ChipText { id: threeLines; visible: false; width: parent.width; size: 13; html: "x<br>x<br>x" }
            }
            Text {
                textFormat: Text.PlainText
                visible: card.longReport
                text: root.showReport ? "Less" : "More"
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
                font.weight: Font.Medium
                TapHandler { onTapped: root.showReport = !root.showReport }
            }
        }
        Row {
            x: 26
            visible: card.stepsRow
            spacing: 4
            Text {
                text: card.stats
                textFormat: Text.PlainText
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
            }
            SymbolIcon {
                visible: card.stepsEnabled
                symbol: "chevron.right"
                size: 8
                rotation: root.showSteps ? 90 : 0
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5)
            }
            TapHandler { enabled: card.stepsEnabled; onTapped: root.showSteps = !root.showSteps }
        }
        Loader {
            x: 26
            width: parent.width - 26
            active: root.showSteps && root.steps !== null
            sourceComponent: root.steps
        }
    }
}
