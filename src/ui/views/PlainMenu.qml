import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Didid

// Every menu of the interface: background, border, text and highlight from the theme, and
// its entries (submenu titles too) drawn as plain text. The style's menu takes its colours
// from the desktop's palette, which knows nothing of the theme: dark text on a dark
// desktop, or the dark theme's light text on the style's white box.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    // At least this far from the window's edges: a menu opened near one is moved or flipped
    // back inside (a negative margin would let it run past the edge).
    margins: 8
    padding: 4
    overlap: 2
    // A click outside only closes the menu and reaches nothing beneath (a card under an open
    // menu would open its page): modal, so the press goes nowhere, undimmed, and closed on
    // the release, so that the release has no item to tap either.
    modal: true
    dim: false
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnReleaseOutside

    delegate: PlainMenuItem {}

    // Set on a menu made when it opens: it goes once neither it nor a submenu of it shows.
    // Where menus do not cascade (touch, a remote desktop) opening a submenu closes its parent
    // first, so the parent's own close is not the end of it.
    property bool madeOnOpen: false
    function showing() {
        if (control.visible) return true
        for (let i = 0; i < control.count; ++i) {
            const entry = control.itemAt(i)
            if (entry && entry.subMenu && entry.subMenu.showing && entry.subMenu.showing()) return true
        }
        return false
    }
    function release() { if (control.madeOnOpen && !control.showing()) control.destroy() }
    onClosed: if (control.madeOnOpen) Qt.callLater(control.release)
    Component.onCompleted: {
        if (!control.madeOnOpen) return
        for (let i = 0; i < control.count; ++i) {
            const entry = control.itemAt(i)
            if (entry && entry.subMenu) entry.subMenu.closed.connect(() => Qt.callLater(control.release))
        }
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        // Scrolls only when taller than the window.
        interactive: Window.window
                     ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height
                     : false
        clip: true
        currentIndex: control.currentIndex
        boundsBehavior: Flickable.StopAtBounds
    }

    background: Rectangle {
        objectName: "plainMenuBackground"
        implicitWidth: 200
        implicitHeight: 20
        radius: 8
        color: ThemePalette.windowBackground
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
