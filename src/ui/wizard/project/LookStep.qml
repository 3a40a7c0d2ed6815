import QtQuick
import Didid

// A look of the project's own, edited in the theme studio, or the workspace's. Matching
// the workspace keeps the own look, so picking it again brings it back.
Column {
    id: step
    objectName: "lookStep"
    required property ProjectWizardModel flow
    width: parent ? parent.width : 760
    spacing: 22

    component LookCard: ChoiceCard {
        id: card
        property string title
        property string detail
        property var theme
        width: (cards.width - 12) / 2
        Row {
            spacing: 12
            width: parent.width
            Item {
                width: 34
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                ThemeSwatch {
                    anchors.fill: parent
                    theme: card.theme
                    topRadius: 9
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.2)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 46
                spacing: 2
                Text {
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemePalette.primary
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(13.5)
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: card.detail
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemePalette.secondary
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                }
            }
        }
    }

    Row {
        id: cards
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 560)
        spacing: 12
        LookCard {
            objectName: "ownLook"
            title: "Its own look"
            detail: "Colours, grain and intensity"
            selected: step.flow.ownLook
            theme: step.flow.theme
            onClicked: step.flow.ownLook = true
        }
        LookCard {
            objectName: "workspaceLook"
            title: "Match the workspace"
            detail: step.flow.workspaceDetail
            selected: !step.flow.ownLook
            theme: step.flow.workspaceTheme
            onClicked: step.flow.ownLook = false
        }
    }

    Item {
        width: parent.width
        height: step.flow.ownLook ? studio.height : 0
        visible: opacity > 0
        opacity: step.flow.ownLook ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
        Behavior on height { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
        ThemeStudio {
            id: studio
            objectName: "projectThemeStudio"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, implicitWidth)
            theme: step.flow.theme
            scale: step.flow.ownLook ? 1 : 0.98
            onEdited: (theme) => step.flow.theme = theme
        }
    }
}
