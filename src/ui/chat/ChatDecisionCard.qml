import QtQuick
import QtQuick.Controls
import Didid

// An open decision of the employee inside its chat: what is asked, the offered options, the
// note field and the inbox's answer buttons. Everything it shows comes from its model.
Rectangle {
    id: root
    objectName: "decisionCard"
    property alias itemId: card.itemId
    // What it asks, as a scene of the screenshot run finds the card by.
    readonly property string title: card.title
    readonly property alias model: card
    readonly property color ink: ThemePalette.primary
    width: Math.min(parent ? parent.width : 700, 700)
    implicitHeight: column.implicitHeight
    radius: 14
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.035)
    border.width: 1
    border.color: Qt.rgba(ink.r, ink.g, ink.b, card.blocking ? 0.2 : 0.1)

    DecisionCardModel { id: card }

    Column {
        id: column
        width: parent.width
        Column {
            x: 18
            width: parent.width - 36
            topPadding: 12
            bottomPadding: 14
            spacing: 10
            Row {
                width: parent.width
                spacing: 7
                SymbolIcon { symbol: card.symbol; size: 11; color: ThemePalette.secondary; font.weight: Font.DemiBold }
                Text {
                    text: card.kindLine
                    textFormat: Text.PlainText
                    color: ThemePalette.secondary
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    width: parent.width - 18 - 14 - inboxLink.implicitWidth
                    elide: Text.ElideRight
                }
                Text {
                    id: inboxLink
                    text: "Open in Inbox"
                    color: ThemePalette.secondary
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                    TapHandler { onTapped: card.openInInbox() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
            Row {
                width: parent.width
                spacing: 0
                Text {
                    visible: card.toolName.length > 0
                    text: "Wants to use "
                    color: root.ink
                    font.family: Tokens.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                TextEdit {
                    width: parent.width - (card.toolName.length > 0 ? x : 0)
                    text: card.toolName.length > 0 ? card.toolName : card.title
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: root.ink
                    font.family: card.toolName.length > 0 ? Tokens.monoFamily : Tokens.fontFamily
                    font.pixelSize: card.toolName.length > 0 ? Math.round(14.5) : 15
                    font.weight: Font.DemiBold
                }
            }
            Text {
                visible: card.hireLine.length > 0
                width: parent.width
                text: card.hireLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(13.5)
            }
            MarkdownText { visible: card.body.length > 0; width: parent.width; text: card.body; size: 13.5 }
            InboxCodeBlock { visible: card.codeBlock.length > 0; width: parent.width; text: card.codeBlock }
            Rectangle {
                visible: card.options.length > 0
                width: parent.width
                implicitHeight: options.implicitHeight
                radius: 10
                color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.03)
                border.width: 1
                border.color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.08)
                Column {
                    id: options
                    width: parent.width
                    Repeater {
                        model: card.options
                        delegate: InboxOptionRow {
                            required property var modelData
                            width: options.width
                            index: modelData.index
                            text: modelData.text
                            recommended: modelData.recommended
                            last: modelData.last
                            onPicked: card.pickOption(modelData.index)
                        }
                    }
                }
            }
            InboxQuote { visible: card.quoteLabel.length > 0; width: parent.width; label: card.quoteLabel; text: card.quoteText }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12); opacity: 0.6 }
        Column {
            x: 14
            width: parent.width - 28
            topPadding: 10
            bottomPadding: 10
            spacing: 6
            PlainTextArea {
                objectName: "decisionNote"
                visible: card.placeholder.length > 0
                width: parent.width
                text: card.note
                onTextChanged: card.note = text
                placeholderText: card.placeholder
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                leftPadding: 4; rightPadding: 4
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                background: null
                height: Math.min(implicitHeight, 5 * font.pixelSize * 1.4 + topPadding + bottomPadding)
            }
            InboxActionsRow {
                objectName: "chatDecisionActions"
                width: parent.width
                buttons: card.buttons
                shortcut: false
                onPressed: id => card.press(id)
            }
        }
    }
}
