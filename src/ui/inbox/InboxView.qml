import QtQuick
import QtQuick.Controls
import Didid

// The inbox page: the header with its subtitle and the Open and Resolved tabs, then the
// list of the shown tab by sections beside the selected item's detail (700 wide or more
// with the inspector closed), or in the narrow layout either the list or the reading view
// of one item with its back bar. Sections, selection, layout and read marking are the
// model's; the detail pane is hosted by file and gets the selected item's id.
FocusScope {
    id: root
    // Found as the routed page, as every page of the shell.
    objectName: "page"
    readonly property string pageType: "InboxView"
    readonly property alias model: inbox
    // The detail pane on screen, when it is loaded.
    readonly property var detail: detailHost.count > 0 && detailHost.itemAt(0) ? detailHost.itemAt(0).pane : null

    InboxModel { id: inbox }

    onWidthChanged: if (width > 0) inbox.width = width
    // Taken off the window (the route changed) before it is destroyed.
    onParentChanged: if (!parent) inbox.leave()
    Component.onCompleted: {
        if (width > 0) inbox.width = width
        inbox.appear()
        list.forceActiveFocus()
    }

    Connections {
        target: inbox
        function onFocusListRequested() { list.forceActiveFocus() }
        function onReadingChanged() {
            if (inbox.reading) readingFocus.forceActiveFocus()
        }
    }

    function back() {
        inbox.close()
        list.forceActiveFocus()
    }

    // The reading view takes Esc before the window's own Escape (which would close the
    // inspector and so widen the page instead of going back to the list).
    Keys.onShortcutOverride: (event) => {
        if (event.key === Qt.Key_Escape && inbox.reading) event.accepted = true
    }
    Keys.onEscapePressed: (event) => {
        if (!inbox.reading) { event.accepted = false; return }
        root.back()
    }

    Shortcut {
        sequences: ["Ctrl+Up"]
        enabled: inbox.reading && inbox.canStepBack
        onActivated: inbox.step(-1)
    }
    Shortcut {
        sequences: ["Ctrl+Down"]
        enabled: inbox.reading && inbox.canStepForward
        onActivated: inbox.step(1)
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.detail !== null && typeof root.detail.pressPrimary === "function"
                 && (inbox.sideBySide || inbox.reading)
        onActivated: root.detail.pressPrimary()
    }

    PageHeader {
        id: header
        width: parent.width
        title: "Inbox"
        subtitle: inbox.subtitle
        divider: true
        PageTabs {
            PageTab {
                objectName: "inboxTabOpen"
                text: "Open"
                count: inbox.openCount
                selected: inbox.tab === "Open"
                onClicked: inbox.tab = "Open"
            }
            PageTab {
                objectName: "inboxTabResolved"
                text: "Resolved"
                selected: inbox.tab === "Resolved"
                onClicked: inbox.tab = "Resolved"
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        Column {
            objectName: "inboxEmpty"
            visible: inbox.empty
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 380)
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "inboxEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: inbox.emptyTitle
                font.family: Tokens.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: ThemePalette.primary
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: inbox.emptyMessage
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: ThemePalette.secondary
            }
        }

        ListView {
            id: list
            objectName: "inboxList"
            visible: !inbox.empty && (inbox.sideBySide || !inbox.reading)
            width: inbox.sideBySide ? 340 : body.width
            height: body.height
            focus: true
            activeFocusOnTab: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            spacing: 1
            topMargin: 10
            bottomMargin: 10
            model: inbox.rows
            ScrollBar.vertical: ScrollBar {}

            // Plain keys only: Ctrl+Up/Down and Ctrl+Return belong to the reading view and
            // the detail.
            Keys.onUpPressed: (event) => list.moveBy(event, -1)
            Keys.onDownPressed: (event) => list.moveBy(event, 1)
            Keys.onReturnPressed: (event) => {
                event.accepted = event.modifiers === Qt.NoModifier && inbox.returnPressed()
            }
            Keys.onEnterPressed: (event) => {
                event.accepted = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier && inbox.returnPressed()
            }

            function moveBy(event, step) {
                if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier) {
                    event.accepted = false
                    return
                }
                const row = inbox.move(step)
                if (row >= 0) list.positionViewAtIndex(row, ListView.Contain)
            }

            section.property: "section"
            section.criteria: ViewSection.FullString
            section.delegate: Item {
                required property string section
                width: ListView.view.width
                height: sectionRow.implicitHeight + 6 + (section === inbox.firstSection ? 6 : 18)
                Row {
                    id: sectionRow
                    x: 8 + 12
                    y: parent.height - 6 - implicitHeight
                    spacing: 6
                    Text {
                        objectName: "inboxSectionTitle"
                        text: section
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: ThemePalette.secondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: String(inbox.sectionCounts[section] || 0)
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                    }
                }
            }

            delegate: InboxListRow {
                id: rowView
                required property var model
                x: 8
                width: ListView.view.width - 16
                itemId: model.itemId
                header: model.header
                senderName: model.senderName
                avatar: model.avatar
                office: model.office
                title: model.title
                detail: model.detail
                unread: model.unread
                createdAt: model.createdAt
                selected: model.itemId === inbox.selection
                TapHandler {
                    onTapped: {
                        list.forceActiveFocus()
                        inbox.open(rowView.itemId)
                    }
                }
            }
        }

        Rectangle {
            visible: !inbox.empty && inbox.sideBySide
            x: 340
            width: 1
            height: body.height
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
        }

        // The narrow layout's back bar: back to the list, the position, previous and next.
        FocusScope {
            id: readingFocus
            objectName: "inboxReadingView"
            visible: !inbox.sideBySide && inbox.reading
            width: body.width
            height: 40

            Row {
                x: 16
                width: parent.width - 32
                height: 40
                spacing: 4
                ProfileTextButton {
                    objectName: "inboxBack"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2039 Inbox"
                    size: 12.5
                    PlainTip.visible: hovering
                    PlainTip.delay: 600
                    PlainTip.text: "Back to the list (Esc)"
                    onClicked: root.back()
                }
                Item {
                    width: parent.width - x - counterText.implicitWidth - 4 - 2 * 26 - 3 * parent.spacing
                    height: 1
                }
                Text {
                    id: counterText
                    textFormat: Text.PlainText
                    objectName: "inboxCounter"
                    anchors.verticalCenter: parent.verticalCenter
                    rightPadding: 4
                    text: inbox.counter
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                }
                InboxStepButton {
                    objectName: "inboxPrevious"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.up"
                    help: "Previous (Ctrl+\u2191)"
                    enabled: inbox.canStepBack
                    onClicked: inbox.step(-1)
                }
                InboxStepButton {
                    objectName: "inboxNext"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.down"
                    help: "Next (Ctrl+\u2193)"
                    enabled: inbox.canStepForward
                    onClicked: inbox.step(1)
                }
            }
            Rectangle {
                y: 40
                width: parent.width
                height: 1
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
            }
        }

        // The selected item's detail, made afresh for each item.
        Item {
            id: detailArea
            objectName: "inboxDetailArea"
            visible: !inbox.empty && (inbox.sideBySide || inbox.reading)
            x: inbox.sideBySide ? 341 : 0
            y: inbox.sideBySide ? 0 : 41
            width: body.width - x
            height: body.height - y

            Repeater {
                id: detailHost
                model: inbox.selectedId !== "" ? [inbox.selectedId] : []
                delegate: Item {
                    id: host
                    required property string modelData
                    readonly property var pane: loader.status === Loader.Ready ? loader.item : null
                    width: detailArea.width
                    height: detailArea.height
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

                    // Made at once, not over the next frames: a detail replaced while still
                    // being made in slices takes Qt's menu teardown (the hire card's menus)
                    // down with it.
                    Loader {
                        id: loader
                        anchors.fill: parent
                        source: "InboxDetail.qml"
                        onLoaded: item.itemId = Qt.binding(() => host.modelData)
                    }
                }
            }
        }
    }
}
