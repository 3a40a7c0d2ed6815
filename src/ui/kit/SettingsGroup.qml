import QtQuick
import Didid

// A titled group of rows with a hairline between each pair of shown rows, and an optional
// footer that wraps in full. The trailing view shows only beside a title.
Column {
    id: root
    property string title
    property string footer
    property alias trailing: trailingHolder.data
    default property alias rows: rowColumn.data
    width: parent ? parent.width : 400
    spacing: 0

    Item {
        visible: root.title.length > 0
        width: root.width
        height: visible ? Math.max(titleText.implicitHeight, trailingHolder.childrenRect.height) + 2 : 0
        Text {
            id: titleText
            anchors.left: parent.left
            anchors.right: trailingHolder.left
            anchors.rightMargin: 12
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
        }
        Item {
            id: trailingHolder
            anchors.right: parent.right
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    Item {
        width: root.width
        height: rowColumn.implicitHeight
        Column {
            id: rowColumn
            width: parent.width
            spacing: 1
        }
        // The shown rows: a repeater among them takes no room and is no row.
        readonly property var shown: {
            const out = []
            const kids = rowColumn.visibleChildren
            for (let i = 0; i < kids.length; ++i)
                if (kids[i].implicitHeight > 0 || kids[i].height > 0) out.push(kids[i])
            return out
        }
        // One hairline above every shown row but the first.
        Repeater {
            model: Math.max(parent.shown.length - 1, 0)
            delegate: Rectangle {
                required property int index
                readonly property Item below: parent.shown[index + 1] || null
                y: below ? below.y - 1 : 0
                width: rowColumn.width
                height: 1
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
            }
        }
    }
    Text {
        visible: root.footer.length > 0
        width: root.width
        topPadding: 2
        text: root.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Tokens.font(12)
        color: ThemePalette.secondary
    }
}
