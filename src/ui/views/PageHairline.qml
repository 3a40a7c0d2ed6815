import QtQuick
import Didid

// A full-width line that closes a page header.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
}
