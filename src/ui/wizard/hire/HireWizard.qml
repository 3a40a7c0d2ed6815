import QtQuick
import Didid

// The hire wizard: one stage over the hire draft. Everything it shows comes from the
// bridge; each step's controls write the draft through it.
Item {
    id: root
    objectName: "page"
    readonly property string pageType: "HireWizard"

    HireWizardModel { id: bridge }

    WizardStage {
        id: stage
        anchors.fill: parent
        visible: bridge.open
        progress: bridge.progress
        stepKey: bridge.stepKey
        forward: bridge.forward
        title: bridge.title
        subtitle: bridge.subtitle
        primaryTitle: bridge.primaryTitle
        primaryEnabled: bridge.primaryEnabled
        wide: bridge.wide
        hasBack: bridge.hasBack
        content: bridge.step === 0 ? (bridge.mode === "role" ? roleStep : describeStep)
                 : bridge.step === 1 ? placementStep
                 : bridge.designing ? designingStep : candidateStep
        leading: bridge.offersRetry ? retryButton : null
        onPrimary: bridge.primary()
        onBack: bridge.back()
    }

    Component {
        id: describeStep
        HireDescribeStep { wizard: bridge }
    }
    Component {
        id: roleStep
        HireRoleStep { wizard: bridge }
    }
    Component {
        id: placementStep
        HirePlacementStep { wizard: bridge }
    }
    Component {
        id: designingStep
        HireDesigningView { wizard: bridge }
    }
    Component {
        id: candidateStep
        Column {
            spacing: 12
            HireCard {
                width: parent.width
                editable: true
            }
            Text {
                objectName: "hireNote"
                width: parent.width
                visible: text !== ""
                text: bridge.note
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
            onClicked: bridge.tryAgain()
        }
    }
}
