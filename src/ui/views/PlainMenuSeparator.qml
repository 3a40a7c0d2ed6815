import QtQuick
import QtQuick.Templates as T
import Didid

// The line between groups of a PlainMenu, in the theme's hairline: the style's is a grey
// picked for the desktop's palette.
T.MenuSeparator {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    horizontalPadding: 8
    verticalPadding: 4
    contentItem: Rectangle {
        implicitWidth: 184
        implicitHeight: 1
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.14)
    }
}
