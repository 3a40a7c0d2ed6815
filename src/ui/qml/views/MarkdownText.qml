import QtQuick
import Didid

// Markdown written by agents or the CEO in the application's text theme. Paragraphs and
// flat lists that mention existing files show them as chips; elsewhere attachment paths
// become chip pictures and file code spans open the file. Links open only as web
// addresses or as files inside the workspace (MarkdownDocument.activate).
Item {
    id: root
    property string text
    property real size: 14
    property string baseDir
    // Folders whose files may be chips; empty: the open workspace's folders.
    property var roots: []
    // The surrounding text colour, used as is by compact text.
    property color foreground: Palette.primary

    readonly property alias document: doc
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    MarkdownDocument {
        id: doc
        text: root.text
        size: root.size
        baseDir: root.baseDir
        dark: Palette.isDark
        primary: Palette.primary
        linkColor: Palette.accent
        roots: root.roots
    }

    Column {
        id: column
        width: root.width
        spacing: doc.theme.columnSpacing
        Repeater {
            model: doc.sections
            delegate: Item {
                id: section
                required property var modelData
                width: column.width
                implicitHeight: loader.item ? loader.item.implicitHeight : 0
                implicitWidth: loader.item ? loader.item.implicitWidth : 0

                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: section.modelData.kind === "markdown" ? markdownPart
                                   : section.modelData.kind === "paragraph" ? chipParagraph : chipList
                }
                Component {
                    id: markdownPart
                    MarkdownBlocks {
                        blocks: section.modelData.blocks
                        theme: doc.theme
                        document: doc
                        foreground: root.foreground
                    }
                }
                Component {
                    id: chipParagraph
                    ChipText {
                        html: section.modelData.html
                        size: root.size
                        document: doc
                        color: doc.theme.baseOpacity !== undefined
                               ? Qt.rgba(Palette.primary.r, Palette.primary.g, Palette.primary.b, doc.theme.baseOpacity)
                               : root.foreground
                    }
                }
                Component {
                    id: chipList
                    Column {
                        spacing: doc.theme.listRowSpacing
                        leftPadding: 4
                        Repeater {
                            model: section.modelData.items
                            delegate: Row {
                                required property var modelData
                                spacing: 8
                                width: section.width - 4
                                Text {
                                    id: marker
                                    text: modelData.marker
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: root.size
                                    color: Palette.secondary
                                    width: Math.max(12, implicitWidth)
                                    horizontalAlignment: Text.AlignRight
                                    // Baselines line up with the text's first line.
                                    topPadding: Math.max(0, (itemText.firstLineHeight - implicitHeight + topPadding) / 2)
                                }
                                ChipText {
                                    id: itemText
                                    width: parent.width - marker.width - 8
                                    html: modelData.html
                                    size: root.size
                                    document: doc
                                    color: doc.theme.baseOpacity !== undefined
                                           ? Qt.rgba(Palette.primary.r, Palette.primary.g, Palette.primary.b, doc.theme.baseOpacity)
                                           : root.foreground
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
