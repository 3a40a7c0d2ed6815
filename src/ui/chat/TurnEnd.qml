import QtQuick
import Didid

// The end of a chat turn: the live tail while it runs, the footer once it has a result.
Column {
    id: root
    // The turn's end as the transcript model gives it.
    property var value: ({})
    // The transcript's model: the live tail and Retry.
    property TranscriptModel transcript

    // Made between frames: a turn starting does not wait for its tail to be built.
    Loader {
        width: root.width
        active: root.value.running === true
        asynchronous: true
        visible: active && status === Loader.Ready
        sourceComponent: LiveTail {
            text: root.transcript ? root.transcript.liveText : ""
            status: root.transcript ? root.transcript.liveStatus : ""
        }
    }
    TurnFooter {
        width: root.width
        visible: root.value.hasFooter === true
        failed: root.value.footerFailed === true
        text: root.value.footerText || ""
        retried: root.transcript ? root.transcript.retriedTurns.indexOf(root.value.id || "") >= 0 : false
        onRetry: if (root.transcript) root.transcript.retry(root.value.id || "")
    }
}
