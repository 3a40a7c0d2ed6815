import QtQuick
import Didid

// What fills the content card: a creation flow, the welcome screen, or the routed page,
// which is built afresh for each workspace.
Item {
    id: area

    Loader {
        anchors.fill: parent
        active: Shell.content !== "routed"
        sourceComponent: Shell.content === "companyWizard" ? companyWizard
                         : Shell.content === "hireWizard" ? hireWizard
                         : Shell.content === "projectWizard" ? projectWizard : welcome
    }
    // Keyed by the open workspace: switching workspaces discards the page's own state.
    Repeater {
        model: Shell.content === "routed" && Shell.hasWorkspace ? [AppModel.selectedCompanyId] : []
        delegate: RoutedPage {
            width: area.width
            height: area.height
        }
    }

    Component {
        id: companyWizard
        CompanyWizard {}
    }
    Component {
        id: hireWizard
        HireWizard {}
    }
    Component {
        id: projectWizard
        ProjectWizard {}
    }
    Component {
        id: welcome
        WelcomeView {}
    }
}
