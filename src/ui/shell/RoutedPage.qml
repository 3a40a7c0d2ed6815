import QtQuick
import QtQuick.Controls
import Didid

// The page of the current route; two employee pages side by side while another employee
// is opened in split view.
Item {
    id: routed

    Loader {
        anchors.fill: parent
        sourceComponent: Shell.split !== "" ? splitView : Shell.pageType === "EmployeeView" ? null
                       : routed.pages[Shell.pageType] !== undefined ? hosted : single
        // The page left is deleted once the chat opened in its place is on screen, not
        // before its first frame.
        property Item shownPage: null
        onItemChanged: {
            pageRelease.hold(shownPage)
            shownPage = item
        }
    }
    LateRelease {
        id: pageRelease
        window: routed.Window.window
        holding: {
            for (let i = 0; i < keptRepeater.count; ++i) {
                const slot = keptRepeater.itemAt(i)
                if (slot && slot.opening) return true
            }
            return false
        }
    }

    // An employee's page, routed alone: the pages shown last stay made, hidden (taking no
    // keys and drawing nothing), so going back to a chat shows it at once, its transcript at
    // its end and its composer with its own draft; so does the page of the employee the
    // pointer rests on, made ahead of the press.
    KeptPages {
        id: kept
        shown: Shell.split === "" && Shell.pageType === "EmployeeView" ? Shell.pageArgument : ""
        prepared: Shell.preparedEmployee
    }
    Repeater {
        id: keptRepeater
        model: kept.pages
        delegate: Item {
            id: keptPage
            required property string employeeId
            readonly property bool opening: keptView.opening
            width: routed.width
            height: routed.height
            EmployeeView {
                id: keptView
                anchors.fill: parent
                employeeId: keptPage.employeeId
                // A slot taken by another employee shows once its page is theirs: shown
                // first, the last one's chat would catch up and be read again for nothing.
                shown: kept.shown === keptPage.employeeId && keptView.employeeId === keptPage.employeeId
            }
        }
    }

    // The pages built so far, by page type; the others show the placeholder.
    readonly property var pages: ({
        "FloorView": "../floor/FloorView.qml",
        "InboxView": "../inbox/InboxView.qml",
        "BoardView": "../board/BoardView.qml",
        "TaskDetailView": "../task/TaskDetailView.qml",
        "GitView": "../git/GitView.qml",
        "OrgChartView": "../org/OrgChartView.qml",
        "DocsView": "../docs/DocsView.qml",
        "MemoryView": "../memory/MemoryView.qml",
        "VaultView": "../vault/VaultView.qml",
        "SettingsView": "../settings/SettingsView.qml",
        "AppsView": "../apps/AppsView.qml"
    })

    Component {
        id: single
        PagePlaceholder {
            pageType: Shell.pageType
            title: Shell.pageTitle
            heading: Shell.pageHeading
        }
    }
    // What a page shows of its route comes from here, so no page reads the shell: the
    // board's tab, the task's id (given at the making and kept bound), and the panes
    // another folder adds to the settings.
    function routeOf(pageType) {
        return pageType === "BoardView" ? {routines: Shell.page === "routines"}
             : pageType === "TaskDetailView" ? {taskId: Shell.pageArgument}
             : pageType === "SettingsView" ? {hostedPanes: {"mobile": Qt.resolvedUrl("../mobile/MobileSettingsPane.qml")}}
             : {}
    }
    Component {
        id: hosted
        Loader {
            id: hostedPage
            readonly property string pageType: Shell.pageType
            function host() {
                const url = routed.pages[pageType]
                if (url !== undefined) setSource(url, routed.routeOf(pageType))
            }
            onPageTypeChanged: host()
            Component.onCompleted: host()
            onLoaded: {
                if (pageType === "BoardView") item.routines = Qt.binding(() => Shell.page === "routines")
                else if (pageType === "TaskDetailView") item.taskId = Qt.binding(() => Shell.pageArgument)
            }
        }
    }
    Component {
        id: splitView
        SplitView {
            objectName: "splitView"
            orientation: Qt.Horizontal
            // A hairline between the pages, a little stronger while held or hovered.
            handle: Item {
                implicitWidth: 5
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 1
                    height: parent.height
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   parent.SplitHandle.pressed || parent.SplitHandle.hovered ? 0.2 : 0.07)
                }
            }
            EmployeeView {
                SplitView.fillWidth: true
                SplitView.minimumWidth: 200
                employeeId: Shell.pageArgument
            }
            EmployeeView {
                objectName: "splitPage"
                SplitView.preferredWidth: routed.width / 2
                SplitView.minimumWidth: 200
                employeeId: Shell.split
                compact: true
            }
        }
    }
}
