import QtQuick
import Didid

// The top of a page: a one-line title (never truncated) with an optional subtitle, the
// page's actions on the right in the widest of three variants that fits beside the
// title, an optional toolbar row and an optional closing hairline.
//
// `actions` is a component made three times; its root gets `density` set to 0 (full),
// 1 (compact) and 2 (minimal). Items given as children form the toolbar row.
Item {
    id: root
    property string title
    property string subtitle
    property bool divider: true
    property Component actions: null
    default property alias toolbar: toolbarRow.data

    readonly property bool hasToolbar: toolbarRow.children.length > 0
    readonly property var row: Views.headerRow(Math.max(0, width - 56), titleText.implicitWidth,
                                               Math.max(titleText.implicitWidth, subtitleText.visible ? subtitleText.implicitWidth : 0),
                                               variant0.implicitWidth, variant1.implicitWidth, variant2.implicitWidth)
    readonly property int density: row.density

    implicitWidth: 56 + titleBlock.implicitWidth + 24 + variant2.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width

        Item {
            id: headerRow
            width: parent.width
            implicitHeight: 20 + Math.max(titleBlock.implicitHeight, actionsHolder.height) + (root.hasToolbar ? 4 : 16)

            Column {
                id: titleBlock
                x: 28
                y: 20 + (Math.max(titleBlock.implicitHeight, actionsHolder.height) - implicitHeight) / 2
                width: root.row.titleWidth
                spacing: 2
                Text {
                    id: titleText
                    text: root.title
                    font: Tokens.cardTitle
                    color: ThemePalette.primary
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                }
                Text {
                    id: subtitleText
                    visible: root.subtitle.length > 0
                    width: parent.width
                    text: root.subtitle
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    color: ThemePalette.secondary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Item {
                id: actionsHolder
                anchors.right: parent.right
                anchors.rightMargin: 28
                y: 20 + (Math.max(titleBlock.implicitHeight, height) - height) / 2
                width: root.row.actionsWidth
                height: [variant0, variant1, variant2][root.density].implicitHeight
                // All three variants are made and measured; the one that fits is shown.
                Loader {
                    id: variant0
                    sourceComponent: root.actions
                    visible: root.density === 0
                    onLoaded: item.density = 0
                }
                Loader {
                    id: variant1
                    sourceComponent: root.actions
                    visible: root.density === 1
                    onLoaded: item.density = 1
                }
                Loader {
                    id: variant2
                    sourceComponent: root.actions
                    visible: root.density === 2
                    onLoaded: item.density = 2
                }
            }
        }

        Item {
            visible: root.hasToolbar
            width: parent.width
            height: visible ? 40 : 0
            Row {
                id: toolbarRow
                x: 28
                height: parent.height
                spacing: 8
            }
        }

        PageHairline {
            visible: root.divider
            width: parent.width
        }
    }
}
