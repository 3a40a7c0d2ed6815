import QtQuick
import Didid

// A task's status as the tour's folder cards show it: dashed ring, part-filled ring, or a
// disc with a check.
Item {
    id: root
    property string status
    width: 13
    height: 13

    StatusGlyphShapeItem {
        id: shape
        anchors.fill: parent
        status: root.status
    }
    SymbolIcon {
        anchors.centerIn: parent
        visible: shape.disc
        symbol: "checkmark"
        size: 7
        font.weight: Font.ExtraBold
        color: Qt.rgba(0, 0, 0, 0.7)
    }
}
