import QtQuick
import QtQuick.Controls
import Didid

// One commit of the history: subject, author and age, the unpushed arrow or the
// branch bar, and the short hash.
Item {
    id: root
    property string subject
    property string author
    property var date
    property string shortHash
    property string mark: "none"
    property bool selected: false
    signal picked()

    implicitHeight: column.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: GitTints.ink(root.selected ? 0.09 : hover.hovered ? 0.045 : 0)
    }
    Rectangle {
        visible: root.mark === "onBranch"
        x: 2
        width: 2
        height: 22
        radius: 1
        anchors.verticalCenter: parent.verticalCenter
        color: GitTints.ink(0.5)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.picked() }

    Column {
        id: column
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 3
        Text {
            width: parent.width
            text: root.subject
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Tokens.font(12.5, Font.Medium)
            color: ThemePalette.primary
        }
        Item {
            width: parent.width
            height: meta.implicitHeight
            Text {
                id: meta
                width: parent.width - tail.width - 4
                text: root.author + " \u00b7 " + Views.relative(root.date)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(11.5, Font.Normal)
                color: GitTints.tertiary
            }
            Row {
                id: tail
                anchors.right: parent.right
                spacing: 5
                SymbolIcon {
                    objectName: "unpushedMark"
                    visible: root.mark === "unpushed"
                    symbol: "arrow.up"
                    size: 8.5
                    color: GitTints.tertiary
                    PlainTip.visible: arrowHover.hovered
                    PlainTip.text: "Not pushed yet"
                    HoverHandler { id: arrowHover }
                }
                Text {
                    text: root.shortHash
                    textFormat: Text.PlainText
                    font.family: Tokens.monoFamily
                    font.pixelSize: 11
                    color: GitTints.tertiary
                }
            }
        }
    }
}
