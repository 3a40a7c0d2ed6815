import QtQuick
import Didid

// A read-only value, selectable for copying.
TextEdit {
    property bool mono: false
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    font: mono ? Qt.font({family: Tokens.monoFamily, pixelSize: 12}) : Tokens.font(13)
    color: ThemePalette.secondary
    selectionColor: ThemePalette.selection
}
