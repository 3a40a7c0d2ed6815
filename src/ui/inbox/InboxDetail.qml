import QtQuick
import QtQuick.Controls
import Didid

// One inbox item in full: who sent it and when, what is at stake, its body and what the
// decision needs (the tool input, the options, the proposed hire, the deliverables); under
// it the note field and the answer buttons while the item is open, else how it was
// resolved. Everything shown comes from InboxDetailModel; agents' text is plain or Markdown.
Item {
    id: root
    property string itemId
    // An answer given here went through.
    signal answered(string itemId)
    readonly property alias model: detail
    readonly property color ink: ThemePalette.primary

    // The page calls this on Ctrl+Return: the primary answer, when it is enabled.
    function pressPrimary() { return detail.pressPrimary() }

    InboxDetailModel {
        id: detail
        itemId: root.itemId
        onAnswered: id => root.answered(id)
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: ThemePalette.secondary
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    component SmallButton: Text {
        id: small
        signal clicked
        textFormat: Text.PlainText
        color: ThemePalette.secondary
        opacity: smallHover.hovered ? 1 : 0.85
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        HoverHandler { id: smallHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: small.clicked() }
    }

    Flickable {
        id: scroll
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 28 + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            visible: scroll.contentHeight > scroll.height
            policy: ScrollBar.AlwaysOn
        }

        Column {
            id: column
            x: 36
            y: 28
            width: Math.max(0, Math.min(720, scroll.width) - 72)
            spacing: 22
            visible: detail.found

            // ---- Header
            Column {
                width: parent.width
                spacing: 14
                Item {
                    width: parent.width
                    height: Math.max(32, senderText.implicitHeight)
                    AvatarView {
                        id: avatar
                        anchors.verticalCenter: parent.verticalCenter
                        size: 32
                        name: detail.senderName
                        avatar: detail.senderId.length > 0 ? (Views.peopleRevision, Views.person(detail.senderId)) : ({})
                    }
                    Column {
                        id: senderText
                        anchors.left: avatar.right
                        anchors.leftMargin: 10
                        anchors.right: taskLink.visible ? taskLink.left : parent.right
                        anchors.rightMargin: taskLink.visible ? 10 : 0
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            objectName: "inboxSender"
                            width: parent.width
                            text: detail.senderName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: root.ink
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Row {
                            spacing: 5
                            Text {
                                visible: detail.senderTitle.length > 0
                                text: detail.senderTitle
                                textFormat: Text.PlainText
                                color: ThemePalette.secondary
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                            }
                            Text {
                                visible: detail.senderTitle.length > 0
                                text: "\u00b7"
                                color: ThemePalette.secondary
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                            }
                            RelativeTime {
                                date: detail.createdAt
                                color: ThemePalette.secondary
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                    Text {
                        id: taskLink
                        objectName: "inboxTaskLink"
                        visible: detail.taskKey.length > 0
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: detail.taskKey
                        textFormat: Text.PlainText
                        color: ThemePalette.secondary
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        PlainTip.visible: taskHover.hovered
                        PlainTip.text: detail.taskHelp
                        HoverHandler { id: taskHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: detail.openTask() }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 6
                    Caption {
                        objectName: "inboxKindLine"
                        width: parent.width
                        text: detail.kindLine
                        wrapMode: Text.Wrap
                    }
                    TextEdit {
                        objectName: "inboxTitle"
                        visible: detail.toolName.length === 0
                        width: parent.width
                        text: detail.title
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: root.ink
                        font.family: Tokens.fontFamily
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                    }
                    // "Iris wants to use " and the tool's name in a fixed-width face.
                    Flow {
                        visible: detail.toolName.length > 0
                        width: parent.width
                        TextEdit {
                            id: titleLead
                            objectName: "inboxTitleLead"
                            text: detail.titleLead
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            color: root.ink
                            font.family: Tokens.fontFamily
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                        }
                        TextEdit {
                            objectName: "inboxToolName"
                            height: titleLead.height
                            verticalAlignment: TextEdit.AlignBottom
                            text: detail.toolName
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            color: root.ink
                            font.family: Tokens.monoFamily
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            // ---- Content by kind
            MarkdownText {
                objectName: "inboxBody"
                visible: detail.showsBody && detail.body.length > 0
                width: parent.width
                text: detail.body
                size: 14
            }
            InboxCodeBlock {
                objectName: "inboxCodeBlock"
                visible: detail.codeBlock.length > 0
                width: parent.width
                text: detail.codeBlock
            }
            InboxQuote {
                objectName: "inboxQuote"
                visible: detail.quoteLabel.length > 0
                width: parent.width
                label: detail.quoteLabel
                text: detail.quoteText
            }
            Column {
                visible: detail.options.length > 0
                width: parent.width
                spacing: 8
                Caption { objectName: "inboxOptionsLabel"; text: detail.optionsLabel }
                Rectangle {
                    width: parent.width
                    implicitHeight: optionRows.implicitHeight
                    radius: 12
                    color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.03)
                    border.width: 1
                    border.color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.08)
                    Column {
                        id: optionRows
                        width: parent.width
                        Repeater {
                            model: detail.options
                            delegate: InboxOptionRow {
                                required property var modelData
                                objectName: "inboxOption_" + modelData.index
                                width: optionRows.width
                                index: modelData.index
                                text: modelData.text
                                recommended: modelData.recommended
                                last: modelData.last
                                enabled: detail.open
                                onPicked: detail.pickOption(modelData.index)
                            }
                        }
                    }
                }
            }

            // The proposed hire, read-only: the hire wizard ("Adjust first") edits it.
            HireCard {
                objectName: "inboxHireCard"
                visible: detail.hireState !== undefined
                width: Math.min(620, parent.width)
                editable: false
                fixedState: detail.hireState
            }

            Column {
                visible: detail.deliverables.length > 0
                width: parent.width
                spacing: 8
                Caption { text: "Deliverables" }
                Repeater {
                    model: detail.deliverables
                    delegate: Rectangle {
                        id: deliverable
                        required property var modelData
                        required property int index
                        width: parent.width
                        implicitHeight: Math.max(deliverableTitle.implicitHeight, 16) + 18
                        radius: 9
                        color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.04)
                        Item {
                            id: deliverableTitle
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 24 - deliverableButtons.width - 12
                            implicitHeight: deliverable.modelData.kind === "web" ? webTitle.implicitHeight : plainTitle.implicitHeight
                            Row {
                                id: webTitle
                                visible: deliverable.modelData.kind === "web"
                                spacing: 6
                                width: parent.width
                                clip: true
                                SymbolIcon { symbol: "link"; size: 12; color: ThemePalette.secondary; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: deliverable.modelData.label
                                    textFormat: Text.PlainText
                                    color: root.ink
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: Math.round(12.5)
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    text: deliverable.modelData.host
                                    textFormat: Text.PlainText
                                    color: ThemePalette.secondary
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: Math.round(12.5)
                                }
                                PlainTip.visible: webHover.hovered
                                PlainTip.text: deliverable.modelData.text
                                HoverHandler { id: webHover }
                            }
                            Text {
                                id: plainTitle
                                objectName: "inboxDeliverableText_" + deliverable.index
                                visible: deliverable.modelData.kind !== "web"
                                width: parent.width
                                text: deliverable.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 2
                                elide: Text.ElideMiddle
                                color: root.ink
                                font.family: Tokens.monoFamily
                                font.pixelSize: Math.round(12.5)
                            }
                        }
                        Row {
                            id: deliverableButtons
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            SmallButton {
                                objectName: "inboxDeliverableCopy_" + deliverable.index
                                text: "Copy"
                                onClicked: detail.copyDeliverable(deliverable.index)
                            }
                            SmallButton {
                                objectName: "inboxDeliverableOpen_" + deliverable.index
                                visible: deliverable.modelData.kind === "web" || deliverable.modelData.kind === "file"
                                text: "Open"
                                onClicked: detail.openDeliverable(deliverable.index)
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Decision bar or resolution, always in view under the content
    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: detail.found
        height: visible ? (detail.open ? bar.height + 4 + 18 : resolution.height + 18) : 0

        Rectangle {
            id: bar
            objectName: "inboxDecisionBar"
            visible: detail.open
            x: 24
            y: 4
            width: Math.max(0, Math.min(740, root.width) - 48)
            height: barColumn.implicitHeight + (note.visible ? 14 : 10) + 10
            radius: 18
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.05)
            border.width: 1
            border.color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, note.activeFocus ? 0.16 : 0.08)
            // A tap anywhere no control takes gives the note field the focus.
            TapHandler { onTapped: if (note.visible) note.forceActiveFocus() }
            Column {
                id: barColumn
                x: 14
                y: note.visible ? 14 : 10
                width: parent.width - 28
                spacing: 8
                PlainTextArea {
                    id: note
                    objectName: "inboxNote"
                    visible: detail.placeholder.length > 0
                    width: parent.width
                    text: detail.note
                    onTextChanged: if (detail.note !== text) detail.note = text
                    placeholderText: detail.placeholder
                    placeholderTextColor: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.35)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 2
                    bottomPadding: 0
                    color: root.ink
                    font.family: Tokens.fontFamily
                    font.pixelSize: 14
                    background: null
                    readonly property real lineHeight: fontInfo.height
                    FontMetrics { id: fontInfo; font: note.font }
                    height: Math.max(2 * lineHeight, Math.min(contentHeight, 8 * lineHeight)) + topPadding + bottomPadding
                }
                InboxActionsRow {
                    objectName: "inboxActions"
                    width: parent.width
                    buttons: detail.buttons
                    shortcut: true
                    // The page takes Ctrl+Return and calls pressPrimary().
                    keys: false
                    opacity: detail.busy ? 0.6 : 1
                    onPressed: id => detail.press(id)
                }
            }
        }

        Rectangle {
            id: resolution
            objectName: "inboxResolution"
            visible: !detail.open
            x: 24
            width: Math.max(0, Math.min(740, root.width) - 48)
            height: resolutionColumn.implicitHeight + 28
            radius: 18
            color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.04)
            Column {
                id: resolutionColumn
                x: 18
                y: 14
                width: parent.width - 36
                spacing: 6
                Row {
                    spacing: 6
                    Text {
                        objectName: "inboxStatusWord"
                        anchors.verticalCenter: parent.verticalCenter
                        text: detail.statusWord
                        textFormat: Text.PlainText
                        color: root.ink
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Text {
                        visible: detail.respondedText.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u00b7 " + detail.respondedText
                        textFormat: Text.PlainText
                        color: ThemePalette.secondary
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(12.5)
                    }
                }
                MarkdownText {
                    objectName: "inboxResponse"
                    visible: detail.response.length > 0
                    width: parent.width
                    text: detail.response
                    size: 13
                }
            }
        }
    }
}
