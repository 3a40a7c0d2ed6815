import QtQuick
import QtQuick.Controls
import Didid

// A PDF as a column of pages fitted to the width (the first ones of a very long file);
// reading the file again keeps the page.
ListView {
    id: list
    property var viewer
    clip: true
    spacing: 8
    topMargin: 8
    bottomMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: doc.shownPages

    PreviewPdfDocument {
        id: doc
        path: list.viewer ? list.viewer.path : ""
        version: list.viewer ? list.viewer.version : -1
        onOpened: function(page) {
            if (list.viewer) list.viewer.pdfPages = doc.pageCount
            if (page > 0) list.positionViewAtIndex(page, ListView.Beginning)
        }
    }
    onContentYChanged: {
        var i = indexAt(width / 2, contentY + topMargin + 1)
        if (i >= 0) doc.currentPage = i
    }

    delegate: Item {
        id: pageItem
        required property int index
        readonly property size points: doc.shownPages > index ? doc.pageSize(index) : Qt.size(1, 1)
        width: list.width
        height: Math.max(1, width * points.height / Math.max(points.width, 1))
        // The page's shadow, so a white page stands out on a light panel.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            color: Qt.rgba(0, 0, 0, 0.10)
        }
        Rectangle {
            anchors.fill: parent
            color: "white"
        }
        PreviewPdfPage {
            objectName: "previewPdfPage"
            anchors.fill: parent
            path: doc.path
            version: doc.version
            page: pageItem.index
        }
    }
}
