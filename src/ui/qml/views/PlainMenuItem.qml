import QtQuick
import QtQuick.Controls
import Didid

// A menu entry whose text is a name from the workspace, git or an agent (an employee, a
// department, a project, a branch): drawn as plain text, which a stock entry is not. As a
// menu's `delegate` it draws its submenus' titles the same way.
MenuItem {
    id: root
    contentItem: Text {
        leftPadding: root.checkable && root.indicator ? root.indicator.width + root.spacing : 0
        // A submenu's entry leaves room for its arrow.
        rightPadding: root.subMenu && root.arrow ? root.arrow.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
        verticalAlignment: Text.AlignVCenter
    }
}
