import QtQuick
import Didid

// A docs entry's square icon: the folder symbol, else the file kind's, always in the
// secondary colour.
Rectangle {
    id: root
    property string symbol: "doc"
    width: 30
    height: 30
    radius: 7
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
    SymbolIcon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 13
        color: ThemePalette.secondary
    }
}
