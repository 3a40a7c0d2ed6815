import QtQuick
import Didid

// One item of a chat turn (its text, thinking, steps, a sub-agent, a notice or a message
// from the CEO), as a row of its own in the transcript.
Loader {
    id: row
    // The item as the transcript model gives it. A row used again for another item may be
    // handed its value before its body follows the kind: the bodies read it with defaults.
    property var value: ({})
    // The transcript's model: the conversation's session.
    property TranscriptModel transcript
    property string employeeId
    // The step groups the CEO opened, by their first call, kept by the transcript: a row is
    // made again when it comes back into sight, and an open group stays open.
    property var openGroups: ({})
    signal groupToggled(string groupKey, bool open)
    // The row now shows another item: what the CEO opened on the one before closes. (A step
    // group's state is the transcript's, by the group.)
    function reset() {
        if (item && typeof item.reset === "function") item.reset()
    }

    sourceComponent: value.kind === "text" ? (value.plain === true ? plainTextRow : textRow)
                   : value.kind === "thinking" ? thinkingRow
                   : value.kind === "tools" ? toolsRow
                   : value.kind === "agent" ? agentRow
                   : value.kind === "notice" ? noticeRow : humanRow

    Component {
        id: textRow
        Item {
            implicitHeight: markdown.implicitHeight + 4
            function reset() { markdown.showAll = false }
            MarkdownText {
                id: markdown
                objectName: "agentText"
                y: 2
                width: Math.min(680, parent.width)
                text: row.value.text || ""
                size: 14.5
                baseDir: row.value.baseDir || ""
            }
        }
    }
    // A text of one plain paragraph: drawn alike, without a Markdown document.
    Component {
        id: plainTextRow
        Item {
            // Whole pixels: a row whose fractional height is known as soon as it is made let
            // the rows in view drift by a fraction when rows above them were made.
            implicitHeight: Math.ceil(plain.implicitHeight) + 4
            PlainParagraph {
                id: plain
                objectName: "agentText"
                y: 2
                width: Math.min(680, parent.width)
                text: row.value.text || ""
                size: 14.5
            }
        }
    }
    Component { id: thinkingRow; ThinkingRow { text: row.value.text || "" } }
    Component { id: noticeRow; NoticeRow { text: row.value.text || ""; breaker: row.value.breaker === true } }
    Component { id: humanRow; CeoBubble { text: row.value.bubble || ""; date: row.value.date } }
    Component {
        id: toolsRow
        Column {
            spacing: 20
            ActivityGroup {
                readonly property string groupKey: (row.value.calls || []).length > 0 ? String(row.value.calls[0].id) : ""
                width: parent.width
                visible: (row.value.calls || []).length > 0
                group: row.value
                expanded: groupKey !== "" && row.openGroups[groupKey] === true
                onToggled: open => {
                    if (groupKey !== "") row.groupToggled(groupKey, open)
                }
            }
            Repeater {
                model: row.value.plans || []
                PlanCard {
                    width: parent.width
                    employeeId: row.employeeId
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
            session: row.transcript ? row.transcript.sessionId : ""
            toolUseId: row.value.toolUseId || ""
            input: row.value.input || ""
            hasResult: row.value.hasResult === true
            resultText: row.value.resultText || ""
            resultIsError: row.value.resultIsError === true
            childCount: row.value.childCount || 0
            lastChildPhrase: row.value.lastChildPhrase || ""
            lastNote: row.value.lastNote || ""
            storedEvent: row.value.storedEvent || ""
            live: row.value.live === true
            steps: Component {
                Column {
                    spacing: 2
                    Repeater {
                        model: row.value.steps || []
                        ToolRow { width: parent ? parent.width : 0; call: modelData }
                    }
                }
            }
        }
    }
}
