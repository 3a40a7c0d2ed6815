import QtQuick
import Didid

// Markdown written by agents or the CEO in the application's text theme. Paragraphs and
// flat lists that mention existing files show them as chips; elsewhere attachment paths
// become chip pictures and file code spans open the file. Links open only as web
// addresses or as files inside the workspace (MarkdownDocument.activate). A very long text
// shows its first part, and on request the whole text as plain text in a box of its own
// that lays out only the parts in sight.
Item {
    id: root
    property string text
    property real size: 14
    property string baseDir
    // Folders whose files may be chips; empty: the open workspace's folders.
    property var roots: []
    // The surrounding text colour, used as is by compact text.
    property color foreground: ThemePalette.primary

    readonly property alias document: doc
    // The whole text is shown as plain text (only while it is past the first part).
    property bool showAll: false
    readonly property bool showingAll: showAll && doc.truncated
    implicitWidth: column.implicitWidth
    implicitHeight: showingAll ? allText.height
                  : column.implicitHeight + (doc.truncated ? showAllButton.height + (doc.theme.columnSpacing || 0) : 0)

    MarkdownDocument {
        id: doc
        text: root.text
        size: root.size
        baseDir: root.baseDir
        dark: ThemePalette.isDark
        primary: ThemePalette.primary
        linkColor: ThemePalette.accent
        roots: root.roots
    }

    Column {
        id: column
        visible: !root.showingAll
        width: root.width
        spacing: (doc.theme.columnSpacing || 0)
        // Rows change in place, so a streamed text rebuilds only the part that grew.
        Repeater {
            model: VariantList { values: doc.sections }
            delegate: Item {
                id: section
                required property var modelData
                width: column.width
                implicitHeight: loader.item ? loader.item.implicitHeight : 0

                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: section.modelData.kind === "markdown" ? markdownPart
                                   : section.modelData.kind === "paragraph" ? chipParagraph : chipList
                }
                Component {
                    id: markdownPart
                    MarkdownBlocks {
                        blockModel: section.modelData.model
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
                               ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, doc.theme.baseOpacity)
                               : root.foreground
                    }
                }
                Component {
                    id: chipList
                    Column {
                        id: listColumn
                        FontMetrics { id: markerWidth; font.family: Tokens.fontFamily; font.pixelSize: Math.round(root.size) }
                        // One marker column for the list, so "9." and "10." end at one edge.
                        readonly property real markerColumn: {
                            let w = 12
                            for (const it of section.modelData.items) w = Math.max(w, markerWidth.advanceWidth(it.marker))
                            return Math.ceil(w)
                        }
                        spacing: doc.theme.listRowSpacing || 0
                        leftPadding: 4
                        Repeater {
                            model: section.modelData.items
                            delegate: Item {
                                required property var modelData
                                width: section.width - 4
                                implicitHeight: Math.max(itemText.implicitHeight, marker.y + marker.implicitHeight)
                                // The marker's right edge lines up across items; baselines match
                                // the text's first line.
                                Text {
                                    id: marker
                                    textFormat: Text.PlainText
                                    text: modelData.marker
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: Math.round(root.size)
                                    color: ThemePalette.secondary
                                    width: listColumn.markerColumn
                                    horizontalAlignment: Text.AlignRight
                                    y: itemText.baselineOffset - baselineOffset
                                }
                                ChipText {
                                    id: itemText
                                    x: marker.width + 8
                                    width: parent.width - x
                                    html: modelData.html
                                    size: root.size
                                    document: doc
                                    color: doc.theme.baseOpacity !== undefined
                                           ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, doc.theme.baseOpacity)
                                           : root.foreground
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Made only for a text past its first part: most texts are short, and a chat makes one
    // of these per reply.
    Loader {
        id: showAllButton
        active: doc.truncated
        visible: active && !root.showingAll
        y: column.implicitHeight + (doc.theme.columnSpacing || 0)
        sourceComponent: SoftButton {
            objectName: "showAllAsText"
            text: qsTr("Show all as plain text")
            onClicked: root.showAll = true
        }
    }

    Loader {
        id: allText
        active: root.showingAll
        visible: active
        width: root.width
        height: item ? item.height : 0
        sourceComponent: ListView {
            objectName: "allText"
            width: root.width
            // Its own scrolling box: a few screens of text at most are laid out at once.
            height: Math.min(contentHeight, 640)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: doc.plainParts(root.text)
            delegate: TextEdit {
                required property string modelData
                width: ListView.view ? ListView.view.width : 0
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(root.size)
                color: root.foreground
                selectionColor: ThemePalette.selection
                selectedTextColor: ThemePalette.primary
                text: modelData
            }
        }
    }
}
