import QtQuick
import QtQuick.Controls
import Didid

// A menu entry of the board's filter pickers: a check mark on the current choice, and
// the name (from the workspace: departments, employees, labels) as plain text.
MenuItem {
    id: root
    checkable: true
    contentItem: Text {
        leftPadding: root.checkable && root.indicator ? root.indicator.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: ThemePalette.primary
        verticalAlignment: Text.AlignVCenter
    }
}
