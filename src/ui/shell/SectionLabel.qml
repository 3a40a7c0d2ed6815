import QtQuick
import Didid

// The heading above a group of sidebar rows, shown as given.
Text {
    textFormat: Text.PlainText
    font: Tokens.sidebarSection
    color: ThemePalette.onGlassSecondary
    leftPadding: 10
    rightPadding: 10
    topPadding: 16
    bottomPadding: 4
}
