import QtQuick
import QtQuick.Controls
import Didid

// The workspace's memory page: the header with its reveal and add buttons, the scope tabs
// and the search; then the caption, the composer while it is open, the empty state, and
// one section per kind. What it shows and does is the model's.
FocusScope {
    id: root
    // Found as the routed page, as every page of the shell.
    objectName: "page"
    readonly property string pageType: "MemoryView"
    readonly property alias model: memory

    MemoryPageModel { id: memory }

    PageHeader {
        id: header
        width: parent.width
        title: "Memory"
        subtitle: "What your team knows"
        divider: true
        actions: Component {
            Row {
                property int density: 0
                spacing: 6
                HeaderButton {
                    objectName: "memoryReveal"
                    symbol: "folder"
                    iconOnly: true
                    square: true
                    onClicked: memory.reveal()
                    PlainTip.visible: hovered
                    PlainTip.delay: 600
                    PlainTip.text: "Reveal the markdown file in the file manager"
                }
                HeaderButton {
                    objectName: "memoryAdd"
                    text: "Add memory"
                    symbol: "plus"
                    prominent: true
                    iconOnly: parent.density !== 0
                    square: parent.density !== 0
                    active: memory.composing
                    onClicked: memory.toggleComposing()
                    PlainTip.visible: hovered
                    PlainTip.delay: 600
                    PlainTip.text: "Add a memory to this scope"
                }
            }
        }
        MemoryScopeTabs {
            page: memory
            width: Math.max(0, header.width - 56 - 8 - search.width)
        }
        HeaderSearchField {
            id: search
            objectName: "memorySearch"
            anchors.verticalCenter: parent.verticalCenter
            prompt: "Search memory"
            minWidth: 120
            idealWidth: 200
            width: 200
            onTextChanged: memory.query = text
        }
    }

    ListView {
        id: list
        objectName: "memoryList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        topMargin: 14
        bottomMargin: 28
        spacing: 18
        reuseItems: false
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            onPressedChanged: list.pinnedTop = !pressed && list.atTop
        }
        model: memory.sections
        // At its top the list stays at its top while its header changes height (the caption
        // wrapping on a narrower page, the composer opening): the header grows upwards, so the
        // list follows its origin, which moves once the list has taken the new height. A
        // scroll of the CEO's lets go of the top, and one back to it takes it again.
        property bool pinnedTop: true
        readonly property bool atTop: Math.abs(contentY - originY + topMargin) < 1
        onMovementStarted: pinnedTop = false
        onMovementEnded: pinnedTop = atTop
        onOriginYChanged: if (pinnedTop) contentY = originY - topMargin
        // Sections come and go without the list's transitions: a displaced spring aims at a new
        // section's first height and leaves the sections below there, under its cards, once
        // they wrap to their real height; and it cuts short a fade still running, leaving
        // that section see-through for good.

        header: Column {
            width: list.width
            spacing: 18
            bottomPadding: memory.sections.count > 0 ? 18 : 0

            Row {
                objectName: "memoryCaption"
                x: 28
                width: parent.width - 56
                spacing: 6
                SymbolIcon {
                    id: captionIcon
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "doc.text"
                    size: 11.5
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                }
                Text {
                    width: parent.width - captionIcon.width - 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Agents read these notes before they work, and can edit the markdown mirror on disk \u2014 changes sync both ways."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(11.5)
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                }
            }

            Loader {
                objectName: "memoryComposerHost"
                x: 28
                width: parent.width - 56
                active: memory.composing
                visible: active
                sourceComponent: MemoryComposer {
                    page: memory
                    opacity: 0
                    y: -12
                    Component.onCompleted: { opacity = 1; y = 0 }
                    Behavior on opacity { SpringMotion {} }
                    Behavior on y { SpringMotion {} }
                }
            }

            EmptyState {
                objectName: "memoryEmpty"
                visible: memory.empty
                x: 28
                width: parent.width - 56
                symbol: memory.emptySymbol
                title: memory.emptyTitle
                message: memory.emptyMessage
            }
        }

        delegate: MemoryKindSection {
            required property string kind
            required property string title
            required property int count
            x: 28
            width: list.width - 56
            page: memory
            sectionKind: kind
            sectionTitle: title
            sectionCount: count
        }
    }

    MemoryDeleteDialog { page: memory }
}
