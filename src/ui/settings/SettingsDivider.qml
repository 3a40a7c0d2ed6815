import QtQuick
import Didid

// A full-width hairline.
Rectangle {
    width: parent ? parent.width : 400
    height: 1
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
}
