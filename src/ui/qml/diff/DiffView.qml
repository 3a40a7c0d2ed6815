import QtQuick
import QtQuick.Controls
import Didid

// A whole diff: the list of its files (220 wide) beside the diff of the chosen file, the
// first until the CEO picks another. A host with nothing to show may name why through
// `emptyTitle` and `emptyMessage` (shown only when the document is empty).
Item {
    id: root
    objectName: "diffView"
    property DiffDocument document
    property string emptySymbol: "doc"
    property string emptyTitle
    property string emptyMessage

    ListView {
        id: fileList
        objectName: "diffFileList"
        width: 220
        height: parent.height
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
        objectName: "diffDivider"
        x: fileList.width
        width: 1
        height: parent.height
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    }
    FileDiffView {
        x: fileList.width + 1
        width: parent.width - x
        height: parent.height
        document: root.document
        visible: root.document !== null && root.document.hasSelected
    }
    EmptyState {
        objectName: "diffEmpty"
        x: fileList.width + 1
        width: parent.width - x
        height: parent.height
        visible: root.document !== null && root.document.empty && root.emptyTitle !== ""
        symbol: root.emptySymbol
        title: root.emptyTitle
        message: root.emptyMessage
    }
}
