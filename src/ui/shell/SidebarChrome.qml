import QtQuick
import Didid

// The main sidebar's top bar: hide the sidebar, back, forward, nudge everyone.
Item {
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 44

    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        // Clear of the window's buttons when the desktop puts them at the left.
        Item { width: WindowButtonLayout.leftExtent > 0 ? WindowButtonLayout.leftExtent - row.x + 6 : 0; height: 1 }
        ChromeIconButton {
            symbol: "sidebar.left"
            help: "Hide sidebar (Ctrl+S)"
            onClicked: AppModel.sidebarVisible = false
        }
        ChromeIconButton {
            objectName: "chromeBack"
            symbol: "arrow.left"
            help: "Back (Ctrl+[)"
            opacity: AppModel.canGoBack ? 1 : 0.4
            onClicked: AppModel.goBack()
        }
        ChromeIconButton {
            objectName: "chromeForward"
            symbol: "arrow.right"
            help: "Forward (Ctrl+])"
            opacity: AppModel.canGoForward ? 1 : 0.4
            onClicked: AppModel.goForward()
        }
        ChromeIconButton {
            objectName: "chromeNudge"
            symbol: "arrow.clockwise"
            help: "Nudge everyone with pending work"
            onClicked: Shell.nudge()
        }
    }
}
