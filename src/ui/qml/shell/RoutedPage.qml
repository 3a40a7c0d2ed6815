import QtQuick
import QtQuick.Controls
import Didid

// The page of the current route; two employee pages side by side while another employee
// is opened in split view.
Item {
    id: routed

    Loader {
        anchors.fill: parent
        sourceComponent: Shell.split !== "" ? splitView : Shell.pageType === "EmployeeView" ? employee : single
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
        id: employee
        EmployeeView { employeeId: Shell.pageArgument }
    }
    Component {
        id: splitView
        SplitView {
            objectName: "splitView"
            orientation: Qt.Horizontal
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
