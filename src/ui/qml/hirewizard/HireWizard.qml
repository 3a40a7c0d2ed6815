import QtQuick
import Didid

// The hire wizard: one stage over the hire draft. Everything it shows comes from the
// bridge; each step's controls write the draft through it.
Item {
    id: root
    objectName: "page"
    readonly property string pageType: "HireWizard"

    HireWizardModel { id: wizard }

    WizardStage {
        id: stage
        anchors.fill: parent
        visible: wizard.open
        progress: wizard.progress
        stepKey: wizard.stepKey
        forward: wizard.forward
        title: wizard.title
        subtitle: wizard.subtitle
        primaryTitle: wizard.primaryTitle
        primaryEnabled: wizard.primaryEnabled
        wide: wizard.wide
        hasBack: wizard.hasBack
        content: wizard.step === 0 ? (wizard.mode === "role" ? roleStep : describeStep)
                 : wizard.step === 1 ? placementStep
                 : wizard.designing ? designingStep : candidateStep
        leading: wizard.offersRetry ? retryButton : null
        onPrimary: wizard.primary()
        onBack: wizard.back()
    }

    Component {
        id: describeStep
        HireDescribeStep { wizard: wizard }
    }
    Component {
        id: roleStep
        HireRoleStep { wizard: wizard }
    }
    Component {
        id: placementStep
        HirePlacementStep { wizard: wizard }
    }
    Component {
        id: designingStep
        HireDesigningView { wizard: wizard }
    }
    Component {
        id: candidateStep
        Column {
            spacing: 12
            Loader {
                id: card
                objectName: "hireCardHost"
                width: parent.width
                source: wizard.cardSource
                onLoaded: if ("editable" in item) item.editable = true
            }
            Text {
                objectName: "hireNote"
                width: parent.width
                visible: text !== ""
                text: wizard.note
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                font: Tokens.font(11.5)
            }
        }
    }
    Component {
        id: retryButton
        SoftButton {
            objectName: "hireTryAgain"
            text: "Try someone else"
            onClicked: wizard.tryAgain()
        }
    }
}
