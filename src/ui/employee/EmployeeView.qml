import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The page of one employee: who it is above the open tab, without a tab strip (the
// header's pill and the actions menu switch tabs). The chat tab holds the strip of
// conversations, the transcript and the composer; the transcript and the other tabs are
// hosted by file, each made afresh for every employee, conversation and project. The page
// also owns the actions menu and the fire confirmation.
Item {
    id: page
    objectName: "page"
    property string employeeId
    property bool compact: false
    readonly property string pageType: "EmployeeView"
    readonly property string heading: pageModel.name
    readonly property alias model: pageModel
    property bool completed: false
    Component.onCompleted: {
        completed = true
        takeChatKeys()
    }
    onEmployeeIdChanged: if (completed) takeChatKeys()
    // A page kept made while another shows is hidden: it takes no keys, and what it had
    // open over it closes as a page left does.
    property bool shown: true
    visible: shown
    onShownChanged: {
        if (!shown) {
            pageModel.closeMenu()
            pageModel.cancelFire()
        } else if (visible && completed) {
            takeChatKeys()
        }
    }
    onVisibleChanged: if (visible && shown && completed) takeChatKeys()
    // The chat opened here is still coming in: its transcript is not on screen yet. What
    // was let go meanwhile waits (LateRelease).
    readonly property bool opening: visible && pageModel.found && pageModel.tab === "Chat"
                                    && !(tabContent.item && tabContent.item.opened === true)

    // An opened chat's composer has the keys: they go to its field, held until the field is
    // made (with the page, or once the employee is known). The second page of a split leaves
    // the keys where they are.
    property Item composerField: null
    function takeChatKeys() {
        if (!page.compact && pageModel.found && pageModel.tab === "Chat") heldKeys.forceActiveFocus()
    }
    HeldKeys {
        id: heldKeys
        objectName: "heldKeys"
        target: page.composerField
    }

    EmployeePageModel {
        id: pageModel
        employeeId: page.employeeId
        compact: page.compact
        shown: page.shown
    }

    // What is not shown is made only when it is: the page's first frame comes with the click.
    Loader {
        anchors.fill: parent
        active: !pageModel.found
        sourceComponent: Component {
            EmptyState {
                objectName: "employeeNotFound"
                symbol: "person.slash"
                title: "Not here anymore"
                message: "This employee was let go or belongs to another workspace."
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: pageModel.found
        spacing: 0

        EmployeeHeader {
            Layout.fillWidth: true
            pageModel: pageModel
        }
        PageHairline { Layout.fillWidth: true }

        Loader {
            id: tabContent
            objectName: "employeeTabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The chat, which takes the keys, is made with the page, its header in the same
            // frame: made over the frames after the header, it came three to seven frames
            // after it on a page made afresh, twice as late as on a page kept made. The other
            // tabs are made over the frames after the header.
            asynchronous: Motion.enabled && pageModel.tab !== "Chat"
            active: pageModel.found
            sourceComponent: pageModel.tab === "Chat" ? chatTab
                           : tabSources[pageModel.tab] !== undefined && pageModel.viewSource(tabSources[pageModel.tab]).toString() !== ""
                             ? hostedTab : laterTab
        }
    }
    // The views of the other tabs, by file; each is made afresh on every visit.
    readonly property var tabSources: ({
        "Terminal": "employee/TerminalTab.qml",
        "Tasks": "employee/TasksTab.qml",
        "Memory": "employee/MemoryTab.qml",
        "Profile": "employee/ProfileTab.qml"
    })

    // ---- The actions menu, over the whole page while open. It is made when it opens and
    // let go once it has faded out: a closed menu reads nothing while the employee works.
    Item {
        id: menuLayer
        objectName: "employeeMenuLayer"
        anchors.fill: parent
        visible: pageModel.found && menuLoader.item !== null
        onVisibleChanged: if (visible) forceActiveFocus()
        // Escape closes the menu before the window's own Escape gets it.
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape && pageModel.menuOpen }
        Keys.onEscapePressed: pageModel.closeMenu()
        // The closed menu stays until it has faded out.
        property bool fading: false
        Connections {
            target: pageModel
            function onMenuOpenChanged() {
                menuLayer.fading = !pageModel.menuOpen && menuLoader.item !== null && menuLoader.item.opacity > 0
            }
        }

        // A click anywhere outside the panel closes the menu, the header included.
        MouseArea {
            objectName: "employeeMenuHitArea"
            anchors.fill: parent
            enabled: pageModel.menuOpen
            acceptedButtons: Qt.AllButtons
            onClicked: pageModel.closeMenu()
        }
        Loader {
            id: menuLoader
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 48
            anchors.rightMargin: 10
            active: pageModel.found && (pageModel.menuOpen || menuLayer.fading)
            sourceComponent: Component {
                EmployeeMenu {
                    id: menu
                    objectName: "employeeMenu"
                    pageModel: page.model
                    // Made on opening, it starts closed and comes in with the spring; a page
                    // made with its menu open (the screenshots) shows it at once.
                    property bool shown: !page.completed
                    transformOrigin: Item.TopRight
                    enabled: page.model.menuOpen
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.96
                    Component.onCompleted: shown = Qt.binding(() => page.model.menuOpen)
                    onOpacityChanged: if (opacity === 0) menuLayer.fading = false
                    // Comes in with a spring, fading and growing; leaves fading only, 0.14 s.
                    Behavior on opacity {
                        PropertyAnimation {
                            readonly property var token: page.model.menuOpen ? Motion.springToken(0.28, 0.85) : Motion.easeOut(0.14)
                            duration: token.duration
                            easing: token.easing
                        }
                    }
                    Behavior on scale {
                        enabled: page.model.menuOpen
                        SpringMotion { response: 0.28; damping: 0.85 }
                    }
                }
            }
        }
        Component.onCompleted: if (visible) forceActiveFocus()
    }

    // ---- The fire confirmation, made while it is asked
    Loader {
        anchors.fill: parent
        active: pageModel.found && pageModel.confirmFire
        sourceComponent: fireConfirmation
    }
    Component {
        id: fireConfirmation
        Rectangle {
            id: fireConfirm
            objectName: "fireConfirm"
            color: Qt.rgba(0, 0, 0, 0.28)
            Component.onCompleted: forceActiveFocus()
            Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
            Keys.onEscapePressed: pageModel.cancelFire()
            // The page behind takes no clicks while the question is up.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Rectangle {
                anchors.centerIn: parent
                width: Math.min(340, parent.width - 40)
                height: fireColumn.implicitHeight + 40
                radius: 14
                color: ThemePalette.current.windowBackground
                border.width: 1
                border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
                Column {
                    id: fireColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    Text {
                        objectName: "fireConfirmTitle"
                        width: parent.width
                        text: "Let " + pageModel.name + " go?"
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: ThemePalette.primary
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: "Their reports move up to their manager and their open tasks are reassigned. History is kept."
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: ThemePalette.secondary
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 4 }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        SoftButton {
                            objectName: "fireCancel"
                            text: "Cancel"
                            enabled: !pageModel.firing
                            onClicked: pageModel.cancelFire()
                        }
                        SoftButton {
                            objectName: "fireConfirmButton"
                            text: "Fire " + pageModel.firstName
                            textColor: Qt.rgba(1, 0.23, 0.19, 1)
                            enabled: !pageModel.firing
                            onClicked: pageModel.confirmFiring()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: chatTab
        ColumnLayout {
            id: chatColumn
            spacing: 0
            readonly property bool opened: transcript.status !== Loader.Loading
                                           && (transcript.item === null || transcript.item.opened)
            ConversationTabs {
                Layout.fillWidth: true
                employeeId: pageModel.employeeId
                // The split's second page leaves the new-chat key to the routed one.
                shortcutEnabled: !page.compact
            }
            Loader {
                id: transcript
                objectName: "transcriptHost"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            // The composer of the conversation shown: made again (in C++) when it changes.
            ChatComposerHost {
                id: composerHost
                employeeId: pageModel.employeeId
                session: pageModel.sessionId
            }
            Loader {
                id: composer
                objectName: "composerHost"
                Layout.fillWidth: true
                active: composerHost.chat !== null
                onLoaded: page.composerField = item.textField
                sourceComponent: Component {
                    ComposerCard {
                        chat: composerHost.chat
                        sessionKnown: transcript.item ? transcript.item.model.hasSessionRecord : false
                        usedTokens: transcript.item ? transcript.item.model.usedTokens : 0
                        sessionWindow: transcript.item ? transcript.item.model.sessionWindow : 0
                    }
                }
            }
            // The transcript is made anew when the conversation it belongs to changes;
            // `session` is the side chat's id, empty for the office conversation. It is made
            // at once, so its rows are read while the frame with the header is drawn and made
            // in the frame after: made between frames, it came two frames after that header
            // and the composer. The one let go is deleted once the new one is on screen:
            // deleted between frames, a long chat's rows and their model held back the new
            // header's frame.
            function hostTranscript() {
                lateRelease.hold(transcript.item)
                transcript.source = ""
                const url = pageModel.viewSource("chat/TranscriptView.qml")
                if (url.toString() === "") return
                transcript.setSource(url, {employeeId: pageModel.employeeId, session: pageModel.sessionId})
            }
            LateRelease {
                id: lateRelease
                window: chatColumn.Window.window
                holding: page.opening
            }
            Component.onCompleted: hostTranscript()
            Connections {
                target: pageModel
                function onConversationChanged() { chatColumn.hostTranscript() }
            }
        }
    }

    Component {
        id: hostedTab
        Loader {
            id: hosted
            objectName: "employeeHostedTab"
            function host() {
                source = ""
                const path = page.tabSources[pageModel.tab]
                if (path === undefined) return
                const url = pageModel.viewSource(path)
                if (url.toString() !== "") setSource(url, {employeeId: pageModel.employeeId})
            }
            Component.onCompleted: host()
            Connections {
                target: pageModel
                function onTabChanged() { hosted.host() }
                function onEmployeeIdChanged() { hosted.host() }
            }
        }
    }

    Component {
        id: laterTab
        EmptyState {
            objectName: "employeeLaterTab"
            symbol: pageModel.tabSymbol
            title: pageModel.tab
            message: pageModel.tab + " comes in a later version."
        }
    }
}
