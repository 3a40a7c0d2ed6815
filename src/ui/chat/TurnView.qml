import QtQuick
import Didid

// One chat turn: its opener (the CEO's bubble and the wake line), one row per item, and
// at the end the live tail while it runs or the footer once it has a result. Rows of
// items are keyed, so an item that did not change keeps its row (and its open state).
Column {
    id: root
    // The turn as the transcript model gives it.
    property var turn: ({})
    // The transcript's model: the live tail, Retry, the conversation's session.
    property TranscriptModel transcript
    property string employeeId
    // The step groups the CEO opened, by their first call: an item's row can be made again
    // when the turn changes (a result, a phrase), and an open group stays open.
    property var openGroups: ({})
    spacing: 20

    CeoBubble {
        width: root.width
        visible: (root.turn.bubble || "") !== ""
        text: root.turn.bubble || ""
        date: root.turn.openerDate
    }
    // Hidden by itself when the opener lists no messages or answers.
    WakeLine {
        width: root.width
        text: root.turn.openerText || ""
    }

    Repeater {
        model: root.turn.items
        delegate: Loader {
            id: row
            required property var value
            width: root.width
            sourceComponent: value.kind === "text" ? textRow
                           : value.kind === "thinking" ? thinkingRow
                           : value.kind === "tools" ? toolsRow
                           : value.kind === "agent" ? agentRow
                           : value.kind === "notice" ? noticeRow : humanRow

            Component {
                id: textRow
                Item {
                    implicitHeight: markdown.implicitHeight + 4
                    MarkdownText {
                        id: markdown
                        y: 2
                        width: Math.min(680, parent.width)
                        text: row.value.text
                        size: 14.5
                        baseDir: row.value.baseDir
                    }
                }
            }
            Component { id: thinkingRow; ThinkingRow { text: row.value.text } }
            Component { id: noticeRow; NoticeRow { text: row.value.text; breaker: row.value.breaker } }
            Component { id: humanRow; CeoBubble { text: row.value.bubble; date: row.value.date } }
            Component {
                id: toolsRow
                Column {
                    spacing: 20
                    ActivityGroup {
                        readonly property string groupKey: row.value.calls.length > 0 ? String(row.value.calls[0].id) : ""
                        width: parent.width
                        visible: row.value.calls.length > 0
                        group: row.value
                        expanded: groupKey !== "" && root.openGroups[groupKey] === true
                        onToggled: open => {
                            if (groupKey === "") return
                            const next = Object.assign({}, root.openGroups)
                            next[groupKey] = open
                            root.openGroups = next
                        }
                    }
                    Repeater {
                        model: row.value.plans
                        PlanCard {
                            width: parent.width
                            employeeId: root.employeeId
                            toolUseId: modelData.toolUseId
                            input: modelData.input
                            hasResult: modelData.hasResult
                            resultIsError: modelData.resultIsError
                            newestOpen: modelData.newestOpen
                        }
                    }
                }
            }
            Component {
                id: agentRow
                SubagentCard {
                    session: root.transcript ? root.transcript.sessionId : ""
                    toolUseId: row.value.toolUseId
                    input: row.value.input
                    hasResult: row.value.hasResult
                    resultText: row.value.resultText
                    resultIsError: row.value.resultIsError
                    childCount: row.value.childCount
                    lastChildPhrase: row.value.lastChildPhrase
                    lastNote: row.value.lastNote
                    storedEvent: row.value.storedEvent
                    live: row.value.live
                    steps: Component {
                        Column {
                            spacing: 2
                            Repeater {
                                model: row.value.steps
                                ToolRow { width: parent ? parent.width : 0; call: modelData }
                            }
                        }
                    }
                }
            }
        }
    }

    // Made between frames: a turn starting does not wait for its tail to be built.
    Loader {
        width: root.width
        active: root.turn.running === true
        asynchronous: true
        visible: active && status === Loader.Ready
        sourceComponent: LiveTail {
            text: root.transcript ? root.transcript.liveText : ""
            status: root.transcript ? root.transcript.liveStatus : ""
        }
    }
    TurnFooter {
        width: root.width
        visible: root.turn.hasFooter === true
        failed: root.turn.footerFailed === true
        text: root.turn.footerText || ""
        retried: root.transcript ? root.transcript.retriedTurns.indexOf(root.turn.id || "") >= 0 : false
        onRetry: if (root.transcript) root.transcript.retry(root.turn.id || "")
    }
}
