import QtQuick
import Didid

// A hairline across the inspector.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
}
