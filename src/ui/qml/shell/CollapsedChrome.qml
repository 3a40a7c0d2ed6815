import QtQuick
import Didid

// While the sidebar is hidden: show it again, back and forward, at the top-left corner.
Row {
    x: 8
    y: 9
    height: 30
    spacing: 2

    Item { width: 76; height: 1 }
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
