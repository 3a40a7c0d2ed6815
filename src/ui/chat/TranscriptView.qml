import QtQuick
import QtQuick.Controls
import Didid

// One conversation of an employee: its turns under day separators, the CEO's open
// decisions about the employee and the messages it has not read yet. It opens at the end
// and keeps the end in view as rows arrive, unless the CEO scrolled up. The rows come
// newest first and are laid out from the bottom, so a larger page loaded above, or a turn
// above growing, leaves what is on screen where it is. Nothing shows until the first page
// of the conversation has arrived.
Item {
    id: root
    property string employeeId
    // A side chat's session id; empty: the office conversation.
    property string session
    readonly property alias model: transcript
    readonly property alias list: list
    // The end is in view (the CEO did not scroll away from it).
    property bool pinned: true

    TranscriptModel {
        id: transcript
        employeeId: root.employeeId
        session: root.session
    }

    function followEnd() {
        if (root.pinned) Qt.callLater(root.toEnd)
    }
    // Asked again when it runs: the CEO may have scrolled away since the follow was queued.
    function toEnd() {
        if (root.pinned) list.positionViewAtBeginning()
    }

    Connections {
        target: transcript
        function onLastEventIdChanged() { root.followEnd() }
        function onQueuedCountChanged() { root.followEnd() }
        function onDecisionCountChanged() { root.followEnd() }
        function onLiveTailChanged() { root.followEnd() }
    }

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        visible: transcript.loaded
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: transcript.rows
        spacing: 40
        cacheBuffer: 400
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            onPressedChanged: if (!pressed) root.pinned = list.atYEnd
        }
        readonly property real columnWidth: Math.min(820, width) - 56

        onMovementEnded: root.pinned = atYEnd
        onContentHeightChanged: root.followEnd()
        onHeightChanged: root.followEnd()

        // The end of the transcript, where scrolling aims.
        header: Item { objectName: "transcriptBottom"; width: list.width; height: 22 }
        // Laid out from the bottom: the footer stands above the oldest row.
        footer: Item {
            width: list.width
            height: 28 + (transcript.hasEarlier ? earlier.implicitHeight + 40 : 0)
            AbstractButton {
                id: earlier
                objectName: "loadEarlier"
                y: 28
                anchors.horizontalCenter: parent.horizontalCenter
                visible: transcript.hasEarlier
                implicitWidth: earlierText.implicitWidth
                implicitHeight: earlierText.implicitHeight
                onClicked: transcript.loadEarlier()
                contentItem: Text {
                    id: earlierText
                    text: "Load earlier messages"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: ThemePalette.secondary
                }
            }
        }

        delegate: Item {
            id: entry
            required property string key
            required property string kind
            required property var value
            width: list.width
            implicitHeight: loader.implicitHeight
            Loader {
                id: loader
                x: (entry.width - list.columnWidth) / 2
                width: list.columnWidth
                sourceComponent: entry.kind === "turn" ? turnEntry
                               : entry.kind === "day" ? dayEntry
                               : entry.kind === "empty" ? emptyEntry
                               : entry.kind === "decision" ? decisionEntry : queuedEntry
            }
            Component {
                id: turnEntry
                TurnView {
                    turn: entry.value
                    transcript: root.model
                    employeeId: root.employeeId
                }
            }
            Component { id: dayEntry; DaySeparator { label: entry.value.label } }
            Component {
                id: emptyEntry
                EmptyConversation {
                    name: entry.value.name
                    avatar: entry.value.avatar
                    title: entry.value.title
                    explanation: entry.value.explanation
                }
            }
            Component { id: decisionEntry; ChatDecisionCard { itemId: entry.value.itemId } }
            Component {
                id: queuedEntry
                Column {
                    spacing: 5
                    CeoBubble { width: parent.width; text: entry.value.text; date: entry.value.date }
                    Text {
                        objectName: "queuedCaption"
                        anchors.right: parent.right
                        text: entry.value.caption
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                    }
                }
            }
        }

    }
}
