import QtQuick
import Didid

// The project flow: one stage for the current step of the project draft. Everything it
// shows and every change goes through its model; the window's Escape closes it.
Item {
    id: wizard
    objectName: "projectWizard"

    ProjectWizardModel { id: projectFlow }

    WizardStage {
        id: stage
        anchors.fill: parent
        progress: projectFlow.progress
        stepKey: projectFlow.stepKey
        forward: projectFlow.forward
        title: projectFlow.title
        subtitle: projectFlow.subtitle
        primaryTitle: projectFlow.primaryTitle
        primaryEnabled: projectFlow.primaryEnabled
        wide: projectFlow.wide
        hasBack: projectFlow.hasBack
        springResponse: 0.45
        springDamping: 0.86
        content: projectFlow.step === 0 ? folderStep : projectFlow.step === 1 ? detailsStep : projectFlow.step === 2 ? lookStep : reviewStep
        leading: projectFlow.leading === "archive" ? archiveButton : projectFlow.leading === "withoutFolder" ? skipButton : null
        onPrimary: projectFlow.primary()
        onBack: projectFlow.back()
    }

    Component {
        id: folderStep
        FolderStep { flow: projectFlow }
    }
    Component {
        id: detailsStep
        DetailsStep { flow: projectFlow }
    }
    Component {
        id: lookStep
        LookStep { flow: projectFlow }
    }
    Component {
        id: reviewStep
        ReviewStep { flow: projectFlow }
    }

    Component {
        id: archiveButton
        FlowTextButton {
            objectName: "archiveProject"
            text: "Archive project"
            enabled: !projectFlow.busy
            color: Qt.rgba(0.9, 0.23, 0.2, 0.85)
            onClicked: projectFlow.archive()
        }
    }
    Component {
        id: skipButton
        FlowTextButton {
            objectName: "continueWithoutFolder"
            text: "Continue without a folder"
            color: ThemePalette.secondary
            onClicked: projectFlow.continueWithoutFolder()
        }
    }
}
