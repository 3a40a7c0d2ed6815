import QtQuick
import QtQuick.Controls
import Didid

// The page of the current route; two employee pages side by side while another employee
// is opened in split view.
Item {
    id: routed

    Loader {
        anchors.fill: parent
        sourceComponent: Shell.split !== "" ? splitView : single
    }

    Component {
        id: single
        PagePlaceholder {
            pageType: Shell.pageType
            title: Shell.pageTitle
            heading: Shell.pageHeading
        }
    }
    Component {
        id: splitView
        SplitView {
            objectName: "splitView"
            orientation: Qt.Horizontal
            PagePlaceholder {
                SplitView.fillWidth: true
                SplitView.minimumWidth: 200
                pageType: Shell.pageType
                title: Shell.pageTitle
                heading: Shell.pageHeading
            }
            PagePlaceholder {
                objectName: "splitPage"
                SplitView.preferredWidth: routed.width / 2
                SplitView.minimumWidth: 200
                pageType: "EmployeeView"
                title: "Employee"
                heading: Shell.splitHeading
                compact: true
            }
        }
    }
}
