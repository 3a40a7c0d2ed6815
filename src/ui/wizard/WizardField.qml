import QtQuick
import Didid

// The rounded, lightly filled frame around a step's text input; the input brings its own
// font, focus and submit handling.
Rectangle {
    id: field
    default property alias contentData: inner.data
    implicitWidth: 300
    implicitHeight: inner.childrenRect.height + 26
    radius: 12
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.09)
    Item {
        id: inner
        x: 16
        y: 13
        width: field.width - 32
        height: childrenRect.height
    }
}
