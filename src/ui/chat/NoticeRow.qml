import QtQuick
import Didid

// A notice of the run (standard error, a circuit-breaker stop, a system note), whole.
TextEdit {
    id: root
    property bool breaker: false
    objectName: "noticeRow"
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    font.family: Tokens.fontFamily
    font.pixelSize: 12
    color: breaker ? Qt.rgba(1, 0.58, 0, 1) : ThemePalette.secondary
}
