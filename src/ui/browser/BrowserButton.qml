import QtQuick
import QtQuick.Controls
import Didid

// The employee page's globe button, shown while the employee has a browser open: it shows
// the browser in the inspector, hides it, or fronts its floating window; its menu moves
// the browser between the sidebar and a window of its own. A red dot while it is live.
Item {
    id: root
    objectName: "browserButton"
    required property string employeeId
    readonly property QtObject session: (Inspector.revision, Inspector.session(employeeId))
    readonly property bool floating: Inspector.floating.indexOf(employeeId) >= 0
    readonly property bool inInspector: employeeId !== "" && Inspector.shownBrowser === employeeId
    readonly property bool showing: floating || inInspector

    visible: session !== null
    implicitWidth: visible ? button.implicitWidth : 0
    implicitHeight: button.implicitHeight
    width: implicitWidth
    height: implicitHeight

    BrowserPaneModel {
        id: pm
        session: root.session
    }
    Timer {
        interval: 2000
        running: root.visible
        repeat: true
        onTriggered: pm.tick()
    }

    HeaderIconButton {
        id: button
        objectName: "browserButtonGlobe"
        symbol: "globe"
        active: root.showing
        help: root.session ? Inspector.buttonHelp(root.session.employeeName, root.showing, root.floating) : ""
        onClicked: {
            if (root.floating) Inspector.front(root.employeeId)
            else if (root.inInspector) AppModel.closeInspector()
            else Inspector.openBrowser(root.employeeId)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }
    }

    Rectangle {
        visible: pm.live
        x: button.width - width / 2 - 2
        y: -width / 2 + 3
        width: 10
        height: 10
        radius: 5
        color: ThemePalette.windowBackground
        LiveDot {
            anchors.centerIn: parent
            active: true
        }
    }

    PlainMenu {
        id: menu
        PlainMenuItem {
            text: "Show in Sidebar"
            enabled: !root.inInspector
            onTriggered: root.floating ? Inspector.dock(root.employeeId) : Inspector.openBrowser(root.employeeId)
        }
        PlainMenuItem {
            text: "Open in Floating Window"
            enabled: !root.floating
            onTriggered: Inspector.showFloating(root.employeeId)
        }
    }
}
