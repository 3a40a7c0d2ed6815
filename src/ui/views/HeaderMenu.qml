import QtQuick
import QtQuick.Controls
import Didid

// A pull-down menu drawn as a header button (no disclosure indicator); its children are
// the menu's items.
HeaderButton {
    id: root
    default property alias items: menu.contentData
    readonly property alias menu: menu
    onClicked: menu.popup(root, 0, root.height + 4)

    PlainMenu { id: menu }
}
