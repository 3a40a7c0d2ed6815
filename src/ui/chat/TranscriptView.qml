import QtQuick
import QtQuick.Controls
import Qt.labs.qmlmodels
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
    // The step groups the CEO opened, by their first call: a row made again when it comes
    // back into sight shows its group as it was left.
    property var openGroups: ({})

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
        if (!root.pinned || list.moving || !root.visible) return
        aiming = true
        list.positionViewAtBeginning()
        aiming = false
    }
    // Hidden on a page kept made, the rows and the live tail wait: the view lays out nothing
    // while another chat shows. As it shows again the list is pinned and aimed at its end;
    // until the frame showing it is taken, a change of the list's height aims it again at
    // once: it makes and lets go of rows as it lays out for that frame, its estimate of the
    // rows not made changing its height, and a view aimed later drew the frame short of the
    // end. The rows and the tail catch up once that frame is taken: caught up in the click's
    // pass, a working employee's chat laid out its missed rows again before its header's
    // frame.
    onVisibleChanged: {
        if (!visible) {
            holdSoon()
            return
        }
        // Opened again, a chat opens at its end, as a chat made afresh does.
        pinned = true
        toEnd()
        showing = true
        shownFrame.arm()
    }
    property bool showing: false
    NextFrame {
        id: shownFrame
        window: root.Window.window
        onSynchronized: {
            root.showing = false
            if (root.visible) transcript.held = false
        }
    }
    // A frame showing the conversation's rows was drawn.
    property bool firstRowsDrawn: false
    // The conversation is on screen: its rows drawn, or it has none.
    readonly property bool opened: firstRowsDrawn || (rowsDue && transcript.loaded && transcript.shownRows.count === 0)
    Connections {
        target: root.Window.window
        enabled: !root.firstRowsDrawn && transcript.loaded && list.count > 0
        function onFrameSwapped() { root.firstRowsDrawn = true }
    }
    // Set while the view moves itself to the end. The CEO unpins it by moving it (the wheel,
    // a drag, the scroll bar); a move the CEO did not make (the view changing height, rows
    // laid out again) leaves a pinned view pinned and aims it at the end again.
    property bool aiming: false

    Connections {
        target: transcript
        // Rows just laid out are brought into view at once: the rows in sight are made now,
        // between frames, and not by the layout of whichever frame comes first (a landing of
        // many rows made there made that frame several times longer).
        // (The queued and decision counts change with the rows.)
        function onRowsChanged() { root.toEnd() }
        function onLastEventIdChanged() { root.followEnd() }
        function onLiveTailChanged() { root.followEnd() }
    }

    // The list takes its rows once this view is made and the frame it was made for has been
    // handed over to be drawn, never while the view is still being made between frames (its
    // rows can come by then on a busy window): rows made in there are made bit by bit too,
    // have no height until done, and the list went on making rows to fill its height, every
    // row of the conversation, for seconds, before the composer.
    // Once set, kept: motion turned on later takes no rows away.
    property bool rowsDue: false
    NextFrame {
        id: madeFrame
        window: root.Window.window
        onSynchronized: {
            root.rowsDue = true
            root.toEnd()
        }
    }
    // Made hidden (ahead of a press, or on a page kept made), the view still reads its first
    // page and makes the rows in view, so it shows already made; it is held once they came.
    function holdSoon() {
        if (transcript.loaded) transcript.held = true
        else holdOnceLoaded.enabled = true
    }
    Component.onCompleted: {
        if (!visible) holdSoon()
        if (Motion.enabled) madeFrame.arm()
        else rowsDue = true
    }
    Connections {
        id: holdOnceLoaded
        target: transcript
        enabled: false
        function onPageChanged() {
            if (!transcript.loaded) return
            holdOnceLoaded.enabled = false
            if (!root.visible) transcript.held = true
        }
    }

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        visible: transcript.loaded
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        model: root.rowsDue ? transcript.shownRows : null
        // Rows beyond the view are made after the first frame that shows the conversation:
        // opening it makes only what is in sight. While the view follows the end, it keeps
        // only a row or two above it, for a row or the tail that shrinks: each landing moves
        // every row kept, and the 400 pixels kept for the CEO's scrolling took a tenth of the
        // application's time with four agents at work.
        cacheBuffer: !root.firstRowsDrawn ? 0 : root.pinned ? 120 : 400
        // A row that leaves (scrolled out of the cache, or gone from the page) is kept for
        // the next one to come: a streaming turn adds rows at the end as fast as the agent
        // works, and a row made afresh each time was a large part of drawing the chat.
        reuseItems: true
        // No current row: a list view's default highlight follows the current row with an
        // eased move and resize, a few frames each time the rows or the live tail change.
        // A list given a model that already has rows makes its first row current: cleared
        // again once it has its rows (they may come before the first frame).
        currentIndex: -1
        onModelChanged: currentIndex = -1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            onPressedChanged: if (!pressed) root.pinned = list.atYEnd
        }
        readonly property real columnWidth: Math.min(820, width) - 56
        // The rows reach the transcript's state through it.
        readonly property Item owner: root

        // Rows made as they come into sight change the list's height: that must not pull a
        // view the CEO is moving back to the end.
        onMovementStarted: root.pinned = false
        onMovementEnded: root.pinned = atYEnd
        onContentYChanged: {
            if (root.aiming || moving) return
            if (!root.pinned) root.pinned = atYEnd
            else if (!atYEnd) root.followEnd()
        }
        onContentHeightChanged: root.showing ? root.toEnd() : root.followEnd()
        // At once: the view changes height as the page lays out (the composer made below it),
        // just before a frame, and a view aimed later drew that frame short of the end.
        onHeightChanged: root.toEnd()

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

        // A turn's opener, items and end are rows of their own: only the parts in sight are
        // made, and a long turn growing moves none of its other parts. Each shape of row has
        // its own delegate, so a row kept for reuse comes back as a row of its shape and
        // changes its values instead of making its body anew.
        delegate: DelegateChooser {
            role: "shape"
            DelegateChoice { roleValue: "item-text"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-text-plain"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-tools"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-thinking"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-notice"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-agent"; TranscriptEntry {} }
            DelegateChoice { roleValue: "item-human"; TranscriptEntry {} }
            DelegateChoice { roleValue: "opener"; TranscriptEntry {} }
            DelegateChoice { roleValue: "end"; TranscriptEntry {} }
            DelegateChoice { roleValue: "day"; TranscriptEntry {} }
            DelegateChoice { TranscriptEntry {} }
        }
    }

    // One shown row. Its own component, so it reaches the view through the attached one.
    component TranscriptEntry: Item {
        id: entry
        readonly property var view: ListView.view
        required property string key
        required property string kind
        required property var value
        required property int gap
        width: entry.view.width
        // Used again for another row: what the CEO opened on the one before closes. Its
        // value may come before its body follows the kind: the bodies read it with defaults.
        ListView.onReused: if (loader.item && typeof loader.item.reset === "function") loader.item.reset()
        // A part that does not show takes no space and no gap.
        implicitHeight: loader.implicitHeight > 0 ? loader.implicitHeight + entry.gap : 0
        Loader {
            id: loader
            x: (entry.width - entry.view.columnWidth) / 2
            y: entry.gap
            width: entry.view.columnWidth
            sourceComponent: entry.kind === "item" ? itemEntry
                           : entry.kind === "opener" ? openerEntry
                           : entry.kind === "end" ? endEntry
                           : entry.kind === "day" ? dayEntry
                           : entry.kind === "empty" ? emptyEntry
                           : entry.kind === "decision" ? decisionEntry : queuedEntry
        }
        Component {
            id: itemEntry
            TurnItem {
                value: entry.value
                transcript: entry.view.owner.model
                employeeId: entry.view.owner.employeeId
                openGroups: entry.view.owner.openGroups
                onGroupToggled: (groupKey, open) => {
                    const next = Object.assign({}, entry.view.owner.openGroups)
                    next[groupKey] = open
                    entry.view.owner.openGroups = next
                }
            }
        }
        Component {
            id: openerEntry
            Column {
                spacing: 20
                function reset() { wakeLine.reset() }
                CeoBubble {
                    width: parent.width
                    visible: (entry.value.bubble || "") !== ""
                    text: entry.value.bubble || ""
                    date: entry.value.openerDate
                }
                // Hidden by itself when the opener lists no messages or answers.
                WakeLine {
                    id: wakeLine
                    width: parent.width
                    text: entry.value.openerText || ""
                }
            }
        }
        Component { id: endEntry; TurnEnd { value: entry.value; transcript: entry.view.owner.model } }
        Component { id: dayEntry; DaySeparator { label: entry.value.label || "" } }
        Component {
            id: emptyEntry
            EmptyConversation {
                name: entry.value.name || ""
                avatar: entry.value.avatar || ({})
                title: entry.value.title || ""
                explanation: entry.value.explanation || ""
            }
        }
        Component { id: decisionEntry; ChatDecisionCard { itemId: entry.value.itemId || "" } }
        Component {
            id: queuedEntry
            Column {
                spacing: 5
                CeoBubble { width: parent.width; text: entry.value.text || ""; date: entry.value.date }
                Text {
                    objectName: "queuedCaption"
                    anchors.right: parent.right
                    text: entry.value.caption || ""
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                }
            }
        }
    }
}
