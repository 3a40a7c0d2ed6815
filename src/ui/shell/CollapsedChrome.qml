import QtQuick
import Didid

// While the sidebar is hidden: show it again, back and forward, at the top-left corner.
Row {
    id: row
    x: 8
    y: 7
    height: 30
    spacing: 2

    // Clear of the window's buttons when the desktop puts them at the left.
    Item { width: WindowButtonLayout.leftExtent > 0 ? WindowButtonLayout.leftExtent - row.x + 6 : 0; height: 1 }
    ChromeIconButton {
        objectName: "showSidebar"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "sidebar.left"
        help: "Show sidebar (Ctrl+S)"
        onClicked: AppModel.sidebarVisible = true
    }
    ChromeIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "arrow.left"
        help: "Back (Ctrl+[)"
        opacity: AppModel.canGoBack ? 1 : 0.4
        onClicked: AppModel.goBack()
    }
    ChromeIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "arrow.right"
        help: "Forward (Ctrl+])"
        opacity: AppModel.canGoForward ? 1 : 0.4
        onClicked: AppModel.goForward()
    }
}
