import QtQuick
import QtQuick.Controls
import Didid

// One line of the task's history: who, what (inline Markdown, escaped, web links only),
// when, and for comments, reviews and deliverables the text below.
Item {
    id: row
    required property string rowId
    required property string actorKind
    required property string actorId
    required property string nameHtml
    required property string whatHtml
    required property bool showsBody
    required property string body
    required property var ts
    property var pageModel
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    objectName: "activityRow"
    implicitHeight: Math.max(20, text.implicitHeight + 2) + 14

    TaskActivityAvatar {
        y: 7
        kind: row.actorKind
        actorId: row.actorId
        size: 20
    }
    Column {
        id: text
        x: 30
        y: 9
        width: row.width - 30
        spacing: 5
        Item {
            width: parent.width
            height: Math.max(sentence.implicitHeight, time.implicitHeight)
            TextEdit {
                id: sentence
                objectName: "activitySentence"
                width: parent.width - time.implicitWidth - 10
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                font: Tokens.font(13)
                color: ThemePalette.secondary
                // One line with a body below, four without; the rest is cut.
                height: Math.min(implicitHeight, lineMetrics.height * (row.showsBody ? 1 : 4) + 1)
                clip: true
                text: "<span style=\"font-weight:500; color:" + ThemePalette.primary + "\">" + row.nameHtml
                      + "</span> " + row.whatHtml
                onLinkActivated: (link) => { if (row.pageModel) row.pageModel.openLink(link) }
                FontMetrics { id: lineMetrics; font: sentence.font }
            }
            RelativeTime {
                id: time
                anchors.right: parent.right
                y: 1
                date: row.ts
                textFormat: Text.PlainText
                font: Tokens.font(11.5)
                color: row.tertiary
                HoverHandler { id: timeHover }
                PlainTip.visible: timeHover.hovered
                PlainTip.delay: 600
                PlainTip.text: timeHover.hovered && row.pageModel ? row.pageModel.absoluteTime(row.ts) : ""
            }
        }
        MarkdownText {
            objectName: "activityBody"
            visible: row.showsBody
            width: parent.width
            text: row.showsBody ? row.body : ""
            size: 13
        }
    }
}
