import QtQuick
import QtQuick.Window
import Didid

// An agent browser floating in a window of its own, above the main window: the live view
// while the browser is open, else word that it was closed. Made and closed by the
// floating browsers' keeper, which remembers its frame.
Window {
    id: win
    objectName: "floatingBrowser"
    required property string employeeId
    flags: Qt.Tool | Qt.WindowStaysOnTopHint
    minimumWidth: 380
    minimumHeight: 420
    color: ThemePalette.cardFill

    readonly property QtObject session: (Inspector.revision, Inspector.session(employeeId))

    SpaceBackground { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: ThemePalette.cardFill
    }

    Loader {
        anchors.fill: parent
        active: win.session !== null
        sourceComponent: BrowserPane {
            session: win.session
            floating: true
        }
    }
    Column {
        objectName: "floatingBrowserClosed"
        anchors.fill: parent
        visible: win.session === null
        Item { width: 1; height: 52 }
        EmptyState {
            width: parent.width
            height: parent.height - 52
            symbol: "globe"
            title: "This browser was closed"
            message: "It opens again the next time the agent browses the web."
        }
    }
}
