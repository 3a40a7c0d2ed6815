import QtQuick
import QtQuick.Templates as T
import Didid

// A menu entry whose text is a name from the workspace, git or an agent (an employee, a
// department, a project, a branch): drawn as plain text, which a stock entry is not. As a
// menu's `delegate` it draws its submenus' titles the same way. Built on the template, not
// the style's entry: the style's label (rich text in an item without a QML context) would
// still be made beside ours and crash on a name holding a picture.
T.MenuItem {
    id: root
    // A symbol name drawn before the text; none when empty.
    property string symbol

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 6
    leftInset: 2
    rightInset: 2

    contentItem: Text {
        id: entryText
        readonly property real indent: root.checkable && root.indicator ? root.indicator.width + root.spacing : 0
        leftPadding: indent + (root.symbol !== "" ? entrySymbol.width + root.spacing : 0)
        // A submenu's entry leaves room for its arrow.
        rightPadding: root.subMenu && root.arrow ? root.arrow.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
        verticalAlignment: Text.AlignVCenter
        SymbolIcon {
            id: entrySymbol
            x: entryText.indent
            width: 16
            height: parent.height
            visible: root.symbol !== ""
            symbol: root.symbol
            size: 13
            color: entryText.color
        }
    }

    arrow: SymbolIcon {
        x: root.mirrored ? root.padding : root.width - width - root.padding
        y: root.topPadding + (root.availableHeight - height) / 2
        width: 16
        height: 16
        visible: root.subMenu
        symbol: root.mirrored ? "chevron.left" : "chevron.right"
        size: 14
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
    }

    indicator: SymbolIcon {
        x: root.mirrored ? root.width - width - root.rightPadding : root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        width: 16
        height: 16
        visible: root.checkable
        symbol: "checkmark"
        size: 14
        // A checkable entry that is not checked keeps the room of its mark.
        opacity: root.checked ? 1 : 0
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
    }

    // The theme's hover tint under the text's own colour: the style's highlight is the
    // desktop's, which the theme's text may not read on.
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 24
        radius: 5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
        visible: root.enabled && (root.down || root.highlighted)
    }
}
