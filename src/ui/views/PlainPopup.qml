import QtQuick
import QtQuick.Templates as T
import Didid

// Every popover of the interface: background and border from the theme, and kept inside
// the window. The style's popup takes its background from the desktop's palette, on which
// the dark theme's light text does not show.
T.Popup {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // At least this far from the window's edges: a popover opened near one is moved back
    // inside.
    margins: 8
    padding: 12

    background: Rectangle {
        objectName: "plainPopupBackground"
        radius: 10
        color: ThemePalette.windowBackground
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
    }

    // A popover whose item is hidden (on a page kept made while another shows) closes, or
    // does not open: it would stand over the page shown.
    onOpened: if (control.parent && !control.parent.visible) control.close()
    Connections {
        target: control.parent
        enabled: control.visible
        function onVisibleChanged() {
            if (control.parent && !control.parent.visible) control.close()
        }
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
