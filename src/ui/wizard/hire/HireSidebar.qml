import QtQuick
import Didid

// The hire wizard's step list: back to earlier steps only, none while a candidate is
// drafted, and the candidate's face and title once they are on the last step.
FlowSidebar {
    id: sidebar
    objectName: "hireSidebar"
    title: "Hire someone"
    steps: wizard.steps
    current: wizard.current
    jumpable: wizard.jumpable
    summary: summaryView
    onJump: (index) => wizard.jump(index)
    onCancel: wizard.cancel()

    HireWizardModel { id: wizard }

    Component {
        id: summaryView
        Item {
            width: parent ? parent.width : 0
            height: 30
            opacity: wizard.showsSummary ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AvatarView {
                    anchors.verticalCenter: parent.verticalCenter
                    name: wizard.name
                    avatar: wizard.avatar
                    size: 30
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Text {
                        objectName: "hireSummaryName"
                        width: sidebar.width - 36 - 40
                        text: wizard.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemePalette.onGlass
                        font: Tokens.font(13, Font.DemiBold)
                    }
                    Text {
                        width: sidebar.width - 36 - 40
                        text: wizard.jobTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemePalette.onGlass
                        opacity: 0.7
                        font: Tokens.font(11.5)
                    }
                }
            }
        }
    }
}
