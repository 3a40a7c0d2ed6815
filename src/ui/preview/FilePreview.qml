import QtQuick
import QtQuick.Controls
import Didid

// A file or folder shown in the inspector: a header with its name, its folder and
// actions, the preview that suits it, and a line of facts. It follows the item on disk
// and reloads in place when it changes. Opening an entry of a folder, or the folder in
// the header, asks the host to show that path instead.
Item {
    id: root
    property string path
    readonly property alias viewer: fileViewer
    // The window tests' rest waits for it.
    readonly property bool pageLoading: fileViewer.loading
    signal openPath(string path)
    signal closeRequested()

    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    readonly property color hairline: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)

    FileViewerModel {
        id: fileViewer
        path: root.path
    }

    // ---- Header: the name has the room before the toggle's words, which turn to
    // symbols when the name would be shortened.
    Item {
        id: header
        objectName: "previewHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        // The buttons beside the toggle, from their own fixed widths: the row's width holds
        // the toggle, whose width follows `compact`, and the toggle's `visible` reads false
        // while the inspector is still hidden in its slide-in, so either would feed `compact`
        // back into itself and flip it at every polish, for ever.
        readonly property real buttonsWidth: openButton.width + more.width + closeButton.width + 2 * actions.spacing
                                             + (fileViewer.hasSourceToggle ? toggleGap.width + 2 * actions.spacing : 0)
        readonly property bool compact: width - 16 - 18 - 10 - 6 - 10 - buttonsWidth - modeToggle.fullWidth < nameMetrics.advanceWidth(fileViewer.title) + 4
        FontMetrics {
            id: nameMetrics
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        SymbolIcon {
            id: icon
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: 18
            height: 18
            symbol: fileViewer.iconSymbol
            size: 13
            font.weight: Font.DemiBold
            color: fileViewer.iconColor
        }
        Column {
            anchors { left: icon.right; leftMargin: 10; right: actions.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
            spacing: 1
            Text {
                objectName: "previewTitle"
                width: parent.width
                text: fileViewer.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: ThemePalette.primary
            }
            Text {
                id: subtitle
                objectName: "previewSubtitle"
                width: Math.min(parent.width, implicitWidth)
                text: fileViewer.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: ThemePalette.secondary
                HoverHandler { id: subtitleHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: root.openPath(fileViewer.parentPath) }
                PlainTip.visible: subtitleHover.hovered
                PlainTip.text: "Show " + fileViewer.subtitle
                PlainTip.delay: 600
            }
        }
        Row {
            id: actions
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            spacing: 2
            PreviewSegmented {
                id: modeToggle
                objectName: "previewModeToggle"
                anchors.verticalCenter: parent.verticalCenter
                visible: fileViewer.hasSourceToggle
                compact: header.compact
                options: ["Preview", "Source"]
                symbols: ["eye", "chevron.left.forwardslash.chevron.right"]
                selection: fileViewer.mode
                onPicked: function(index) { fileViewer.mode = index }
            }
            Item { id: toggleGap; width: 4; height: 1; visible: fileViewer.hasSourceToggle }
            PreviewIconButton {
                id: openButton
                objectName: "previewOpenButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.up.forward.app"
                help: "Open in default app"
                onClicked: fileViewer.openDefault(root.path)
            }
            PreviewIconButton {
                id: more
                objectName: "previewMoreButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "ellipsis"
                help: "More"
                onClicked: moreMenu.popup(more, 0, more.height + 4)
                PlainMenu {
                    id: moreMenu
                    PlainMenuItem { text: "Open in Default App"; onTriggered: fileViewer.openDefault(root.path) }
                    PlainMenuItem { text: "Show in File Manager"; onTriggered: fileViewer.reveal(root.path) }
                    PlainMenuSeparator {}
                    PlainMenuItem { objectName: "previewCopyPath"; text: "Copy Path"; onTriggered: fileViewer.copyPath(root.path) }
                }
            }
            PreviewIconButton {
                id: closeButton
                objectName: "previewCloseButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "xmark"
                help: "Close (Esc)"
                onClicked: root.closeRequested()
            }
        }
    }
    Rectangle {
        id: divider
        anchors { left: parent.left; right: parent.right; top: header.bottom }
        height: 1
        color: root.hairline
    }

    // ---- Preview
    Loader {
        id: body
        objectName: "previewBody"
        anchors { left: parent.left; right: parent.right; top: divider.bottom; bottom: footer.top }
        readonly property string show: fileViewer.show
        sourceComponent: show === "calm" ? calmView
                       : show === "folder" ? folderView
                       : show === "image" ? imageView
                       : show === "markdown" ? markdownView
                       : show === "code" ? codeView
                       : show === "web" ? webView
                       : show === "pdf" ? pdfView
                       : null
    }
    Component {
        id: calmView
        PreviewCalm {
            objectName: "previewCalm"
            symbol: fileViewer.calmSymbol
            title: fileViewer.calmTitle
            message: fileViewer.calmMessage
            path: fileViewer.calmPath
            onOpenDefault: function(path) { fileViewer.openDefault(path) }
        }
    }
    Component {
        id: folderView
        PreviewFolderList {
            objectName: "previewFolder"
            viewer: fileViewer
            model: fileViewer.entries
            onOpenPath: function(path) { root.openPath(path) }
        }
    }
    Component {
        id: imageView
        PreviewImage { objectName: "previewImage"; viewer: fileViewer }
    }
    Component {
        id: markdownView
        Flickable {
            id: markdownFlick
            objectName: "previewMarkdown"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: markdown.height + 36
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            MarkdownText {
                id: markdown
                x: 22
                y: 18
                width: markdownFlick.width - 44
                height: implicitHeight
                text: fileViewer.text
                size: 13.5
                baseDir: fileViewer.parentPath
            }
        }
    }
    Component {
        id: codeView
        PreviewCode { viewer: fileViewer }
    }
    Component {
        id: webView
        PreviewWeb { viewer: fileViewer; onOpenDefault: function(path) { fileViewer.openDefault(path) } }
    }
    Component {
        id: pdfView
        PreviewPdf { objectName: "previewPdf"; viewer: fileViewer }
    }

    // ---- Footer
    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 28
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: root.hairline
        }
        Row {
            anchors { left: parent.left; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 5
            Text {
                objectName: "previewFooter"
                text: fileViewer.footerText
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: root.tertiary
            }
            Text {
                visible: fileViewer.hasEdited
                text: "·"
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: root.tertiary
            }
            Text {
                visible: fileViewer.hasEdited
                text: "Edited"
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: root.tertiary
            }
            RelativeTime {
                visible: fileViewer.hasEdited
                date: fileViewer.edited
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: root.tertiary
            }
        }
    }
}
