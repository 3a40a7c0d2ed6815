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

    FontMetrics { id: bodyMetrics; font.family: Tokens.fontFamily; font.pixelSize: root.size }

    // Rows change in place, so a streamed text rebuilds only the block that grew.
    VariantList { id: ownBlocks; values: root.blockModel ? [] : root.blocks }

    Repeater {
        model: root.blockModel ? root.blockModel : ownBlocks
        delegate: Item {
            id: block
            required property var modelData
            width: root.width
            implicitHeight: modelData.gap + (loader.item ? loader.item.implicitHeight : 0)

            Loader {
                id: loader
                y: block.modelData.gap
                width: parent.width
                sourceComponent: ({
                    paragraph: paragraph, heading: heading, quote: quote, list: list,
                    code: code, table: table, rule: rule, images: images
                })[block.modelData.kind]
            }

            Component {
                id: paragraph
                TextEdit {
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    textFormat: TextEdit.RichText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(root.size)
                    color: root.textColor
                    selectionColor: ThemePalette.selection
                    selectedTextColor: ThemePalette.primary
                    text: root.spaced(block.modelData.html, root.theme.paragraphLineSpacing, bodyMetrics.height)
                    onLinkActivated: link => { if (root.document) root.document.activate(link) }
                    HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
                }
            }
            Component {
                id: heading
                TextEdit {
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    textFormat: TextEdit.RichText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(root.theme.headingSize[block.modelData.level - 1])
                    font.weight: Font.DemiBold
                    color: block.modelData.level >= 6 ? ThemePalette.secondary : ThemePalette.primary
                    selectionColor: ThemePalette.selection
                    text: block.modelData.html
                    onLinkActivated: link => { if (root.document) root.document.activate(link) }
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
                        x: 12
                        width: parent.width - 12
                        source: "MarkdownBlocks.qml"
                        onLoaded: {
                            item.width = Qt.binding(() => quoteBody.width)
                            item.theme = Qt.binding(() => root.theme)
                            item.document = root.document
                            item.secondary = true
                            // A block that changes in place (a streamed text) shows its new content.
                            item.blocks = Qt.binding(() => block.modelData.children)
                        }
                    }
                }
            }
            Component {
                id: list
                Column {
                    spacing: root.theme.listItemGap
                    Repeater {
                        model: VariantList { values: block.modelData.items }
                        delegate: Item {
                            id: listItem
                            required property var modelData
                            width: block.width
                            implicitHeight: Math.max(markerText.implicitHeight, itemBody.implicitHeight)
                            Text {
                                id: markerText
                                visible: listItem.modelData.task < 0
                                text: listItem.modelData.marker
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
                                x: 30
                                width: parent.width - 30
                                source: "MarkdownBlocks.qml"
                                onLoaded: {
                                    item.width = Qt.binding(() => itemBody.width)
                                    item.theme = Qt.binding(() => root.theme)
                                    item.document = root.document
                                    item.foreground = Qt.binding(() => root.foreground)
                                    item.secondary = root.secondary
                                    item.blocks = Qt.binding(() => listItem.modelData.blocks)
                                }
                            }
                        }
                    }
                }
            }
            Component {
                id: code
                Rectangle {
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
                                  + "%\">" + block.modelData.codeHtml + "</div>"
                        }
                    }
                }
            }
            Component {
                id: table
                Item {
                    id: tableBox
                    readonly property int columns: block.modelData.columns
                    readonly property var allRows: [block.modelData.header].concat(block.modelData.rows)
                    implicitHeight: grid.implicitHeight
                    implicitWidth: grid.implicitWidth
                    width: Math.min(parent ? parent.width : implicitWidth, implicitWidth)
                    GridLayout {
                        id: grid
                        width: parent.width
                        columns: tableBox.columns
                        rowSpacing: 0
                        columnSpacing: 0
                        Repeater {
                            model: tableBox.allRows.length * tableBox.columns
                            delegate: Rectangle {
                                id: cell
                                required property int index
                                readonly property int row: Math.floor(index / tableBox.columns)
                                readonly property int col: index % tableBox.columns
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: cellText.implicitWidth
                                implicitHeight: cellText.implicitHeight
                                color: row === 0 ? root.tint(0.06) : (row % 2 === 1 ? root.tint(0.03) : "transparent")
                                TextEdit {
                                    id: cellText
                                    width: parent.width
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
                                    font.weight: cell.row === 0 ? Font.DemiBold : Font.Normal
                                    color: root.textColor
                                    horizontalAlignment: [TextEdit.AlignLeft, TextEdit.AlignLeft, TextEdit.AlignHCenter,
                                                          TextEdit.AlignRight][block.modelData.aligns[cell.col] || 0]
                                    text: tableBox.allRows[cell.row][cell.col] || ""
                                    onLinkActivated: link => { if (root.document) root.document.activate(link) }
                                }
                                Rectangle { // line on the right
                                    visible: cell.col < tableBox.columns - 1
                                    anchors.right: parent.right
                                    width: 1
                                    height: parent.height
                                    color: root.tint(0.10)
                                }
                                Rectangle { // line below
                                    visible: cell.row < tableBox.allRows.length - 1
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 1
                                    color: root.tint(0.10)
                                }
                            }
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
                    spacing: 6
                    Repeater {
                        model: block.modelData.images
                        delegate: Loader {
                            required property var modelData
                            sourceComponent: modelData.source.length > 0 ? picture : label
                            Component {
                                id: picture
                                Image {
                                    source: modelData.source
                                    fillMode: Image.PreserveAspectFit
                                    width: modelData.chip ? implicitWidth / 2 : Math.min(implicitWidth, block.width)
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
    }
}
