pragma Singleton
import QtQuick
import Didid

// The colour of a one-letter change mark, and the page's tertiary ink.
QtObject {
    readonly property color orange: Qt.rgba(1.0, 0.58, 0.0, 1)
    readonly property color renamed: Qt.rgba(0.4, 0.6, 1.0, 1)
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    function change(letter) {
        return letter === "A" ? DiffTint.added
             : letter === "D" ? DiffTint.removed
             : letter === "!" ? orange
             : letter === "R" ? renamed
             : ThemePalette.secondary
    }
    function ink(opacity) {
        return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, opacity)
    }
}
