import QtQuick
import Didid

// A placeholder over a plain text field that has none: shown while `field.text` is empty,
// and never in the way of clicks.
Text {
    textFormat: Text.PlainText
    property Item field: parent
    visible: field && field.text.length === 0
    anchors.left: field ? field.left : undefined
    anchors.leftMargin: field && field.leftPadding !== undefined ? field.leftPadding : 0
    anchors.verticalCenter: field ? field.verticalCenter : undefined
    maximumLineCount: 1
    elide: Text.ElideRight
    font: field ? field.font : Qt.font({})
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
}
