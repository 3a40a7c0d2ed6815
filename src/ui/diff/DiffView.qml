import QtQuick
import QtQuick.Controls
import Didid

// A whole diff: the list of its files (220 wide) beside the diff of the chosen file, the
// first until the CEO picks another; on a view too narrow for both, the list sits above
// the diff. A host with nothing to show may name why through `emptyTitle` and
// `emptyMessage` (shown only when the document is empty).
Item {
    id: root
    objectName: "diffView"
    property DiffDocument document
    property string emptySymbol: "doc"
    property string emptyTitle
    property string emptyMessage
    readonly property bool stacked: width < 220 + 1 + 320

    ListView {
        id: fileList
        objectName: "diffFileList"
        width: root.stacked ? root.width : 220
        // Stacked, as tall as its files up to a third of the view.
        height: root.stacked ? Math.min(contentHeight + 16, Math.max(52, root.height / 3)) : root.height
        clip: true
        spacing: 1
        topMargin: 8
        bottomMargin: 8
        leftMargin: 8
        rightMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        model: root.document ? root.document.files : null
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: DiffFileRow {
            width: fileList.width - 16
            height: 28
            selected: root.document !== null && root.document.selectedFile === fileId
            onPicked: root.document.select(fileId)
        }
    }
    Rectangle {
        id: divider
        objectName: "diffDivider"
        x: root.stacked ? 0 : fileList.width
        y: root.stacked ? fileList.height : 0
        width: root.stacked ? root.width : 1
        height: root.stacked ? 1 : root.height
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    }
    FileDiffView {
        x: root.stacked ? 0 : divider.x + 1
        y: root.stacked ? divider.y + 1 : 0
        width: root.width - x
        height: root.height - y
        document: root.document
        visible: root.document !== null && root.document.hasSelected
    }
    EmptyState {
        objectName: "diffEmpty"
        x: root.stacked ? 0 : divider.x + 1
        y: root.stacked ? divider.y + 1 : 0
        width: root.width - x
        height: root.height - y
        visible: root.document !== null && root.document.empty && root.emptyTitle !== ""
        symbol: root.emptySymbol
        title: root.emptyTitle
        message: root.emptyMessage
    }
}
