import QtQuick
import Didid

// The leading icon of a sidebar row: a symbol at 13 points in the row's label colour.
SymbolIcon {
    size: 13
    font.weight: Font.Medium
}
