import QtQuick
import QtQuick.Controls
import Didid

// The task page's borderless pull-down: the caller's label, plain until the pointer is
// over it, opening `menu` below itself on a click. Disabled, it shows no hover and does
// not open. Callers give the help text.
Item {
    id: root
    default property alias content: row.data
    // The Menu to open.
    property PlainMenu menu: null
    property string help
    readonly property bool hovering: hover.hovered && root.enabled

    implicitWidth: row.implicitWidth + 10
    implicitHeight: row.implicitHeight + 4

    function open() {
        if (!root.enabled || !root.menu) return
        root.menu.popup(root, 0, root.height)
    }

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.hovering ? 0.07 : 0)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    Row {
        id: row
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
    }
    HoverHandler { id: hover; cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler { enabled: root.enabled; onTapped: root.open() }
    PlainTip.visible: hover.hovered && root.help.length > 0
    PlainTip.text: root.help
    PlainTip.delay: 600
}
