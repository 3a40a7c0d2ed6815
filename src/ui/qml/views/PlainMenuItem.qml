import QtQuick
import QtQuick.Controls
import Didid

// A menu entry whose text is a name from the workspace, git or an agent (an employee, a
// department, a project, a branch): drawn as plain text, which a stock entry is not.
MenuItem {
    id: root
    contentItem: Text {
        leftPadding: root.checkable && root.indicator ? root.indicator.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
        verticalAlignment: Text.AlignVCenter
    }
}
