import QtQuick
import QtQuick.Layouts
import Didid

// The blocks of one Markdown source in the text theme (used by MarkdownText, and by itself
// for quotes and list items).
Column {
    id: root
    property var blocks: []
    // A list model of the blocks, in place of `blocks` (the document's top level).
    property var blockModel: null
    property var theme: ({})
    property var document: null
    property color foreground: ThemePalette.primary
    // Quote content is drawn in the secondary colour.
    property bool secondary: false

    readonly property real size: theme.size || 14
    readonly property color textColor: secondary ? ThemePalette.secondary
        : theme.baseOpacity !== undefined ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, theme.baseOpacity)
        : foreground
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    function spaced(html, extra, fontHeight) {
        return "<div style=\"line-height:" + Math.round(100 * (fontHeight + extra) / fontHeight) + "%\">" + html + "</div>"
    }
    function css(c) {
        return "rgba(" + Math.round(c.r * 255) + "," + Math.round(c.g * 255) + "," + Math.round(c.b * 255) + "," + c.a + ")"
    }
    // The rich text of a run of paragraphs, headings and lists (the model's escaped html in
    // blocks laid out as the block components do: the same sizes, margins and marker column).
    function runHtml(parts) {
        let out = ""
        for (const p of parts) {
            const top = "margin-top:" + p.gap + "px; "
            if (p.kind === "paragraph") {
                out += "<div style=\"" + top + "line-height:"
                     + Math.round(100 * (bodyMetrics.height + theme.paragraphLineSpacing) / bodyMetrics.height) + "%\">"
                     + p.html + "</div>"
            } else if (p.kind === "heading") {
                out += "<div style=\"" + top + "font-size:" + Math.round(theme.headingSize[(p.level || 1) - 1]) + "px; "
                     + "font-weight:600; color:" + css(p.level >= 6 ? ThemePalette.secondary : ThemePalette.primary) + "\">"
                     + p.html + "</div>"
            } else if (p.kind === "list") {
                out += "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"" + top + "\">"
                for (let i = 0; i < p.items.length; ++i) {
                    const item = p.items[i]
                    const pad = i > 0 ? " style=\"padding-top:" + (theme.listItemGap || 0) + "px\"" : ""
                    out += "<tr><td width=\"22\" align=\"right\" valign=\"top\"" + pad + ">" + escaped(item.marker)
                         + "</td><td width=\"8\"" + pad + "></td><td valign=\"top\"" + pad + ">"
                         + runHtml(item.blocks) + "</td></tr>"
                }
                out += "</table>"
            }
        }
        return out
    }
    function escaped(s) {
        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    FontMetrics { id: bodyMetrics; font.family: Tokens.fontFamily; font.pixelSize: root.size }

    // Rows change in place, so a streamed text rebuilds only the block that grew.
    VariantList { id: ownBlocks; values: root.blockModel ? [] : root.blocks }

    // One set of block components for all rows: each row's loader hands its block to the
    // item it makes as `blockData` (a row holding eight components of its own cost more than
    // most of its text).
    readonly property var kinds: ({
        text: textRun, paragraph: paragraph, heading: heading, quote: quote, list: list,
        code: code, table: table, rule: rule, images: images
    })

    Repeater {
        model: root.blockModel ? root.blockModel : ownBlocks
        delegate: Item {
            id: block
            required property var modelData
            width: root.width
            implicitHeight: modelData.gap + (loader.item ? loader.item.implicitHeight : 0)

            Loader {
                id: loader
                readonly property var blockData: block.modelData
                y: block.modelData.gap
                width: parent.width
                sourceComponent: root.kinds[block.modelData.kind]
            }
        }
    }

    // Text blocks sit in a plain item: a loader of set width reads its item's implicit
    // width, and a text edit asked for that lays its whole text out twice more on each change.
    Component {
        id: paragraph
        Item {
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            implicitHeight: paragraphText.implicitHeight
            TextEdit {
                id: paragraphText
                readonly property var d: parent.d
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                textFormat: TextEdit.RichText
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(root.size)
                color: root.textColor
                selectionColor: ThemePalette.selection
                selectedTextColor: ThemePalette.primary
                // Through a string, which tells only a change: setting a rich text edit's
                // text reads its whole document back as HTML to compare.
                readonly property string html: root.spaced(d.html || "", root.theme.paragraphLineSpacing, bodyMetrics.height)
                text: html
                onLinkActivated: link => { if (root.document) root.document.activate(link) }
                HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }
        }
    }
    Component {
        id: textRun
        Item {
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            implicitHeight: runText.implicitHeight
            TextEdit {
                id: runText
                readonly property var d: parent.d
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                textFormat: TextEdit.RichText
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(root.size)
                color: root.textColor
                selectionColor: ThemePalette.selection
                selectedTextColor: ThemePalette.primary
                readonly property string html: root.runHtml(d.parts || [])
                text: html
                onLinkActivated: link => { if (root.document) root.document.activate(link) }
                HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }
        }
    }
    Component {
        id: heading
        Item {
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            implicitHeight: headingText.implicitHeight
            TextEdit {
                id: headingText
                readonly property var d: parent.d
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                textFormat: TextEdit.RichText
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(root.theme.headingSize[(d.level || 1) - 1])
                font.weight: Font.DemiBold
                color: d.level >= 6 ? ThemePalette.secondary : ThemePalette.primary
                selectionColor: ThemePalette.selection
                readonly property string html: d.html || ""
                text: html
                onLinkActivated: link => { if (root.document) root.document.activate(link) }
            }
        }
    }
    // Blocks inside a quote or a list item, as blocks of their own.
    Component {
        id: nested
        Loader {
            id: nestedBody
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            property bool quoted: false
            source: "MarkdownBlocks.qml"
            onLoaded: {
                item.width = Qt.binding(() => nestedBody.width)
                item.theme = Qt.binding(() => root.theme)
                item.document = root.document
                item.foreground = Qt.binding(() => root.foreground)
                item.secondary = Qt.binding(() => nestedBody.quoted || root.secondary)
                // A block that changes in place (a streamed text) shows its new content.
                item.blocks = Qt.binding(() => nestedBody.d.children || nestedBody.d.blocks || [])
            }
        }
    }
    Component {
        id: quote
        Item {
            implicitHeight: quoteBody.implicitHeight
            Rectangle {
                width: 2
                height: parent.height
                radius: 1
                color: root.tint(0.2)
            }
            Loader {
                id: quoteBody
                readonly property var blockData: parent.parent ? parent.parent.blockData : null
                x: 12
                width: parent.width - 12
                sourceComponent: nested
                onLoaded: item.quoted = true
            }
        }
    }
    Component {
        id: list
        Column {
            id: listBox
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            spacing: root.theme.listItemGap
            Repeater {
                model: VariantList { values: listBox.d.items || [] }
                delegate: Item {
                    id: listItem
                    required property var modelData
                    // An item of one paragraph (most items) is that paragraph, not blocks of its own.
                    readonly property bool single: modelData.blocks.length === 1 && modelData.blocks[0].kind === "paragraph"
                    width: listBox.width
                    implicitHeight: Math.max(markerText.implicitHeight, itemBody.item ? itemBody.item.implicitHeight : 0)
                    Text {
                        id: markerText
                        visible: listItem.modelData.task < 0
                        text: listItem.modelData.marker
                        textFormat: Text.PlainText
                        width: 22
                        horizontalAlignment: Text.AlignRight
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(root.size)
                        color: root.textColor
                    }
                    SymbolIcon {
                        visible: listItem.modelData.task >= 0
                        symbol: listItem.modelData.task > 0 ? "checkmark.square.fill" : "square"
                        size: root.size
                        width: 22
                        height: markerText.implicitHeight
                        horizontalAlignment: Text.AlignRight
                        color: listItem.modelData.task > 0 ? ThemePalette.accent : ThemePalette.secondary
                    }
                    Loader {
                        id: itemBody
                        readonly property var blockData: listItem.single ? listItem.modelData.blocks[0] : listItem.modelData
                        x: 30
                        width: parent.width - 30
                        sourceComponent: listItem.single ? paragraph : nested
                    }
                }
            }
        }
    }
    Component {
        id: code
        Rectangle {
            id: codeBox
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            implicitHeight: codeText.implicitHeight + 2 * root.theme.codePadding
            radius: 8
            color: root.tint(0.06)
            FontMetrics { id: codeMetrics; font: codeText.font }
            Flickable {
                anchors.fill: parent
                anchors.margins: root.theme.codePadding
                contentWidth: codeText.implicitWidth
                contentHeight: codeText.implicitHeight
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                TextEdit {
                    id: codeText
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    font.family: Tokens.monoFamily
                    font.pixelSize: Math.round(root.theme.codeSize)
                    color: root.secondary ? ThemePalette.secondary : ThemePalette.primary
                    selectionColor: ThemePalette.selection
                    text: "<div style=\"white-space:pre; line-height:"
                          + Math.round(100 * (codeMetrics.height + root.theme.codeLineSpacing) / codeMetrics.height)
                          + "%\">" + (codeBox.d.codeHtml || "") + "</div>"
                }
            }
        }
    }
    Component {
        id: table
        Item {
            id: tableBox
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            readonly property int columns: d.columns || 1
            readonly property var allRows: d.header ? [d.header].concat(d.rows) : []
            implicitHeight: grid.implicitHeight
            implicitWidth: grid.implicitWidth
            width: Math.min(parent ? parent.width : implicitWidth, implicitWidth)
            // The cells are text items only: row fills and lines are drawn once per row and
            // per column, as a table's items cost more than its text.
            Repeater {
                model: tableBox.allRows.length
                delegate: Rectangle {
                    required property int index
                    readonly property Item first: cells.count > index * tableBox.columns
                                                  ? cells.itemAt(index * tableBox.columns) : null
                    visible: index === 0 || index % 2 === 1
                    y: first ? first.y : 0
                    width: tableBox.width
                    height: first ? first.height : 0
                    color: index === 0 ? root.tint(0.06) : root.tint(0.03)
                }
            }
            GridLayout {
                id: grid
                width: parent.width
                columns: tableBox.columns
                rowSpacing: 0
                columnSpacing: 0
                Repeater {
                    id: cells
                    model: tableBox.allRows.length * tableBox.columns
                    delegate: TextEdit {
                        id: cellText
                        required property int index
                        readonly property int row: Math.floor(index / tableBox.columns)
                        readonly property int col: index % tableBox.columns
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: implicitWidth
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        textFormat: TextEdit.RichText
                        topPadding: root.theme.cellPadV
                        bottomPadding: root.theme.cellPadV
                        leftPadding: root.theme.cellPadH
                        rightPadding: root.theme.cellPadH
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(root.theme.cellSize)
                        font.weight: row === 0 ? Font.DemiBold : Font.Normal
                        color: root.textColor
                        horizontalAlignment: [TextEdit.AlignLeft, TextEdit.AlignLeft, TextEdit.AlignHCenter,
                                              TextEdit.AlignRight][tableBox.d.aligns[col] || 0]
                        text: tableBox.allRows[row][col] || ""
                        onLinkActivated: link => { if (root.document) root.document.activate(link) }
                    }
                }
            }
            Repeater { // lines between columns
                model: Math.max(0, tableBox.columns - 1)
                delegate: Rectangle {
                    required property int index
                    readonly property Item cell: cells.count > index ? cells.itemAt(index) : null
                    x: cell ? cell.x + cell.width - 1 : 0
                    width: 1
                    height: tableBox.height
                    color: root.tint(0.10)
                }
            }
            Repeater { // lines between rows
                model: Math.max(0, tableBox.allRows.length - 1)
                delegate: Rectangle {
                    required property int index
                    readonly property Item cell: cells.count > index * tableBox.columns
                                                 ? cells.itemAt(index * tableBox.columns) : null
                    y: cell ? cell.y + cell.height - 1 : 0
                    width: tableBox.width
                    height: 1
                    color: root.tint(0.10)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: root.tint(0.10)
            }
        }
    }
    Component {
        id: rule
        Item {
            implicitHeight: 1
            Rectangle { width: parent.width; height: 1; color: root.tint(0.12) }
        }
    }
    Component {
        id: images
        Flow {
            id: imageRow
            readonly property var d: parent && parent.blockData ? parent.blockData : ({})
            spacing: 6
            Repeater {
                model: imageRow.d.images || []
                delegate: Loader {
                    required property var modelData
                    sourceComponent: modelData.source.length > 0 ? picture : label
                    Component {
                        id: picture
                        Image {
                            source: modelData.source
                            fillMode: Image.PreserveAspectFit
                            width: modelData.chip ? implicitWidth / 2 : Math.min(implicitWidth, imageRow.width)
                            height: modelData.chip ? implicitHeight / 2 : undefined
                            smooth: true
                        }
                    }
                    Component {
                        id: label
                        Text {
                            text: modelData.alt
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: Math.round(root.size)
                            color: root.textColor
                        }
                    }
                }
            }
        }
    }
}
