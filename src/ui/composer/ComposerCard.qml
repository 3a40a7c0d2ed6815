import QtQuick
import QtQuick.Controls
import Didid

// The message box under an employee's chat: the status line, the slash or the mention menu,
// and the card with the attachment chips, the text field and its row of controls. What it
// shows and what a key or button does are the ChatComposer's; this only draws and hands on.
Item {
    id: root
    required property ChatComposer chat
    // The conversation's context figures, for the dial (the host knows the session record).
    // The conversation's session record's figures, when it has one (the transcript reads it).
    property bool sessionKnown: chat.hasSession
    property real usedTokens: 0
    property real sessionWindow: 0

    readonly property ComposerModel composer: chat.composer
    // The text field, for the page that hands it the keys of a chat just opened.
    readonly property Item textField: field
    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    function tint(a) { return Qt.rgba(primary.r, primary.g, primary.b, a) }

    implicitHeight: stack.implicitHeight + 4 + 18
    // Hidden on a page kept made, its composer takes no prefill; shown again, it takes the
    // draft as the chat keeps it now.
    Binding {
        target: root.composer
        property: "shown"
        value: root.visible
    }

    Column {
        id: stack
        y: 4
        width: Math.min(880, root.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        // ---- Status line
        Item {
            id: status
            objectName: "composerStatus"
            width: parent.width
            height: root.chat.statusKind === "" ? 0 : statusRow.implicitHeight
            visible: root.chat.statusKind !== ""

            Row {
                id: statusRow
                x: 4
                width: parent.width - 8
                Text {
                    id: statusText
                    objectName: "composerStatusText"
                    text: root.chat.statusText
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: root.secondary
                    font.underline: root.chat.statusKind === "waitingInbox"
                    MouseArea {
                        anchors.fill: parent
                        enabled: root.chat.statusKind === "waitingInbox"
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: root.chat.openInbox()
                    }
                }
                Text {
                    visible: root.chat.statusKind === "working" && root.chat.agentsText !== ""
                    text: " \u00b7 "
                    font: Tokens.font(12)
                    color: root.secondary
                }
                Text {
                    id: agents
                    objectName: "composerAgents"
                    visible: root.chat.statusKind === "working" && root.chat.agentsText !== ""
                    text: root.chat.agentsText
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    readonly property bool lit: agentsPopup.visible || agentsHover.hovered
                    font.underline: lit
                    color: lit ? root.primary : root.secondary
                    HoverHandler { id: agentsHover }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: agentsPopup.visible ? agentsPopup.close() : agentsPopup.open()
                    }
                    PlainTip.visible: agentsHover.hovered && !agentsPopup.visible
                    PlainTip.text: "See what they're doing"
                    PlainPopup {
                        id: agentsPopup
                        objectName: "composerAgentsPopup"
                        y: agents.height + 4
                        padding: 10
                        contentItem: Column {
                            spacing: 4
                            Repeater {
                                model: root.chat.agentTitles
                                delegate: Text {
                                    required property string modelData
                                    text: modelData
                                    textFormat: Text.PlainText
                                    font: Tokens.font(12)
                                    color: root.primary
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: root.chat.statusKind === "working" && root.chat.activity !== ""
                    width: Math.max(0, statusRow.width - statusText.width - (agents.visible ? agents.width + 20 : 0)
                                    - stop.width - 20)
                    text: " \u00b7 " + root.chat.activity
                    textFormat: Text.PlainText
                    font: Tokens.font(12)
                    color: root.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                id: stop
                objectName: "composerStop"
                anchors.right: parent.right
                anchors.rightMargin: 4
                visible: root.chat.statusKind === "working"
                text: "Stop"
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.underline: true
                color: root.secondary
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.chat.stop()
                }
            }
        }

        // ---- Menus
        SlashMenu {
            objectName: "slashMenu"
            width: parent.width
            menu: root.chat.slash
            opacity: visible ? 1 : 0
            Behavior on opacity { QuickMotion {} }
        }
        MentionMenu {
            objectName: "mentionMenu"
            width: parent.width
            visible: !root.chat.slash.open && root.composer.mentionOpen
            menu: root.composer.mentionMenu
            pick: row => root.composer.insertMention(row)
        }

        // ---- Card
        Item {
            id: card
            objectName: "composerCard"
            width: parent.width
            height: content.implicitHeight + 14 + 10
            readonly property bool dropTargeted: drop.containsDrag

            Rectangle {
                anchors.fill: parent
                radius: 18
                color: root.tint(0.05)
            }
            // Made while plan mode is on and while its stripes fade out: their canvas paints
            // the whole card on the window's thread, hidden or not.
            Loader {
                id: stripes
                objectName: "composerPlanStripes"
                anchors.fill: parent
                readonly property bool planOn: root.chat.planOn
                // Plan mode went off and the stripes still show.
                property bool fading: false
                onPlanOnChanged: fading = !planOn && item !== null && item.opacity > 0
                active: planOn || fading
                sourceComponent: PlanStripes {
                    radius: 18
                    property bool shown: false
                    visible: opacity > 0
                    opacity: shown ? 1 : 0
                    Behavior on opacity { PropertyAnimation { duration: Motion.enabled ? 250 : 0; easing.type: Easing.InOutQuad } }
                    onOpacityChanged: if (opacity === 0 && !shown) stripes.fading = false
                    // Made as plan mode comes on, they fade in.
                    Component.onCompleted: shown = Qt.binding(() => stripes.planOn)
                }
            }

            Column {
                id: content
                x: 16
                y: 14
                width: parent.width - 32
                spacing: 10

                FileChipRow {
                    objectName: "composerTray"
                    width: parent.width
                    visible: root.composer.attachments.length > 0
                    paths: root.composer.attachments
                    onRemove: path => root.composer.removeAttachment(path)
                }

                ScrollView {
                    id: scroller
                    width: parent.width
                    readonly property real lineHeight: field.font.pixelSize + 3 + 4
                    height: Math.max(3 * lineHeight, Math.min(field.implicitHeight, 12 * lineHeight))

                    PlainTextArea {
                        id: field
                        objectName: "composerField"
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        padding: 0
                        background: null
                        font: Tokens.font(14)
                        color: root.primary
                        selectByMouse: true
                        placeholderText: root.chat.placeholder
                        placeholderTextColor: root.tint(0.35)
                        // A kept draft comes back with the cursor at its end, to type on.
                        Component.onCompleted: {
                            text = root.composer.draft
                            cursorPosition = length
                        }
                        onTextChanged: if (text !== root.composer.draft) root.composer.draft = text
                        onActiveFocusChanged: root.composer.focused = activeFocus
                        Keys.priority: Keys.BeforeItem
                        Keys.onPressed: event => {
                            if (field.activeFocus && root.chat.key(event.key, event.modifiers)) event.accepted = true
                        }

                        // The card may stay while the chat it serves changes (one employee's
                        // page to another's): the field then shows the new owner's draft.
                        Connections {
                            target: root
                            function onComposerChanged() {
                                field.text = root.composer ? root.composer.draft : ""
                                field.cursorPosition = field.length
                            }
                        }
                        Connections {
                            target: root.composer
                            function onDraftChanged() {
                                if (field.text === root.composer.draft) return
                                field.text = root.composer.draft
                                field.cursorPosition = field.length
                            }
                            function onFocusedChanged() {
                                if (root.composer.focused && !field.activeFocus) field.forceActiveFocus()
                            }
                        }
                    }
                }

                Row {
                    id: controls
                    width: parent.width
                    height: 28
                    spacing: 14
                    // Short of room the plan's label goes first, then the context dial: the
                    // model, attach and send buttons always stay.
                    readonly property real kept: modelMenu.width + attach.width + send.width + 14 * 2
                    readonly property bool roomForDial: width >= kept + 14 + dial.width
                    readonly property bool roomForPlan: width >= kept + 14 + dial.width + 14 + plan.implicitWidth

                    ModelMenu {
                        id: modelMenu
                        objectName: "composerModelMenu"
                        anchors.verticalCenter: parent.verticalCenter
                        employeeId: root.chat.employeeId
                        shortcuts: root.composer.focused
                    }
                    ContextDial {
                        id: dial
                        visible: controls.roomForDial
                        anchors.verticalCenter: parent.verticalCenter
                        employeeId: root.chat.employeeId
                        hasSession: root.sessionKnown
                        usedTokens: root.usedTokens
                        sessionWindow: root.sessionWindow
                    }
                    Text {
                        id: plan
                        textFormat: Text.PlainText
                        objectName: "composerPlan"
                        visible: controls.roomForPlan
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.chat.planLabel
                        font: Tokens.font(12, root.chat.planOn ? Font.DemiBold : Font.Medium)
                        color: root.chat.planOn ? root.primary : root.tertiary
                        HoverHandler { id: planHover }
                        PlainTip.visible: planHover.hovered
                        PlainTip.text: root.chat.planHelp
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.chat.togglePlan()
                        }
                    }
                    Item {
                        height: 1
                        width: Math.max(0, controls.width - x - attach.width - send.width - 14 * 2)
                    }
                    AbstractButton {
                        id: attach
                        objectName: "composerAttach"
                        width: 26
                        height: 26
                        anchors.verticalCenter: parent.verticalCenter
                        hoverEnabled: true
                        background: Item {}
                        contentItem: SymbolIcon { symbol: "plus"; size: 13; color: root.secondary }
                        PlainTip.visible: hovered
                        PlainTip.text: "Attach files"
                        onClicked: picker.open()
                    }
                    AbstractButton {
                        id: send
                        objectName: "composerSend"
                        width: 28
                        height: 28
                        anchors.verticalCenter: parent.verticalCenter
                        hoverEnabled: true
                        enabled: root.composer.hasContent
                        background: Rectangle {
                            radius: 14
                            color: root.composer.hasContent ? root.primary : root.tint(0.08)
                        }
                        contentItem: SymbolIcon {
                            symbol: "arrow.up"
                            size: 12
                            font.bold: true
                            color: root.composer.hasContent ? ThemePalette.current.windowBackground : root.secondary
                        }
                        PlainTip.visible: hovered
                        PlainTip.text: root.chat.sendHelp
                        onClicked: root.composer.submit(false)
                    }
                }
            }

            // The outline: a border, dashed (a painted canvas, made only then) while files are
            // dragged over the card. A canvas always there painted the whole card on the
            // window's thread with every change of its strength, the chat's opening included.
            readonly property real outlineStrength: card.dropTargeted ? 0.4 : root.chat.planOn ? 0.22
                                                    : field.activeFocus ? 0.16 : 0.08
            Rectangle {
                objectName: "composerOutline"
                anchors.fill: parent
                visible: !card.dropTargeted
                radius: 18
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, card.outlineStrength)
            }
            Loader {
                anchors.fill: parent
                active: card.dropTargeted
                sourceComponent: Canvas {
                    readonly property color ink: Qt.rgba(root.primary.r, root.primary.g, root.primary.b,
                                                          card.outlineStrength)
                    onInkChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = ink
                        ctx.lineWidth = 1
                        ctx.setLineDash([5, 4])
                        const r = 18, w = width - 1, h = height - 1
                        ctx.beginPath()
                        ctx.roundedRect(0.5, 0.5, w, h, r, r)
                        ctx.stroke()
                    }
                }
            }

            DropArea {
                id: drop
                objectName: "composerDrop"
                anchors.fill: parent
                keys: ["text/uri-list"]
                onDropped: event => {
                    root.composer.addUrls(event.urls)
                    event.accept(Qt.CopyAction)
                }
            }
        }
    }

    ChooserDialog {
        id: picker
        objectName: "composerFilesDialog"
        title: root.chat.attachTitle
        multiple: true
        acceptLabel: "Attach"
        onAccepted: (urls) => root.chat.filesPicked(urls)
        onRejected: root.chat.filesPicked([])
    }
}
