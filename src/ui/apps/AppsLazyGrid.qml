import QtQuick

// A grid of equal cells in the content of an outer scroller that makes only the cells in
// the scroller's sight: a catalogue of thousands of apps costs a few rows of tiles. The
// columns are at least `minCellWidth` wide and share the width; a delegate takes
// `cellWidth` as its width and `cellHeight` as its height.
Item {
    id: root
    property Flickable viewport: null
    property alias model: view.model
    property alias delegate: view.delegate
    property real minCellWidth: 256
    property real columnSpacing: 10
    property real rowSpacing: 10
    property real cellHeight: 58
    readonly property alias count: view.count
    readonly property int columns: Math.max(1, Math.floor((width + columnSpacing) / (minCellWidth + columnSpacing)))
    readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns
    readonly property int rows: Math.ceil(view.count / columns)

    implicitHeight: rows > 0 ? rows * (cellHeight + rowSpacing) - rowSpacing : 0
    height: implicitHeight

    // The stretch of the grid the viewport shows, in the grid's own points. Read again as the
    // viewport scrolls or its content changes size, which is what anything above the grid
    // moving does as well.
    readonly property var sight: {
        if (!viewport) return { top: 0, bottom: height }
        viewport.contentY; viewport.contentHeight; viewport.height; root.height; root.width
        const top = root.mapToItem(viewport.contentItem, 0, 0).y
        return {
            top: Math.max(0, Math.min(viewport.contentY - top, root.height)),
            bottom: Math.max(0, Math.min(viewport.contentY + viewport.height - top, root.height))
        }
    }

    GridView {
        id: view
        objectName: "lazyGridView"
        interactive: false
        // One spacing wider, so each cell carries its gap; a hair under the exact share, so
        // rounding never drops a column.
        width: root.width + root.columnSpacing
        cellWidth: Math.floor(width / root.columns * 100) / 100
        cellHeight: root.cellHeight + root.rowSpacing
        y: root.sight.top
        height: root.sight.bottom - root.sight.top
        contentY: root.sight.top
        cacheBuffer: 0
        // No current item: the view keeps its current one made wherever it is, so the first
        // tile would stay after the grid is scrolled past it.
        currentIndex: -1
    }
}
