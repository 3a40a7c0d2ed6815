import QtQuick
import QtQuick.Controls
import Didid

// The workspace wizard: one stage filled from the workspace draft. Creating runs through
// name, purpose, look, first project, chief of staff, first hires and review; editing
// through name, purpose, look and review. Draws nothing while no draft is open.
Item {
    id: root
    objectName: "page"
    readonly property string pageType: "CompanyWizard"

    CompanyWizardModel { id: wizard }

    WizardStage {
        id: stage
        objectName: "companyStage"
        anchors.fill: parent
        visible: wizard.open
        progress: wizard.progress
        stepKey: wizard.stepKey
        forward: wizard.forward
        title: wizard.title
        subtitle: wizard.subtitle
        primaryTitle: wizard.primaryTitle
        // A commit under way takes no second press.
        primaryEnabled: wizard.primaryEnabled && !wizard.committing
        wide: wizard.wide
        hasBack: wizard.hasBack
        content: [nameStep, missionStep, lookStep, projectStep, chiefStep, teamStep, reviewStep][wizard.step]
        onPrimary: wizard.primary()
        onBack: wizard.back()
    }

    readonly property color ink: ThemePalette.primary

    component PlainField: PlainTextField {
        background: null
        padding: 0
        color: ThemePalette.primary
        placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
        selectByMouse: true
        font.family: Tokens.fontFamily
    }

    Component {
        id: nameStep
        WizardField {
            PlainField {
                objectName: "companyNameField"
                width: parent.width
                text: wizard.name
                placeholderText: wizard.namePlaceholder
                font.pixelSize: 22
                font.weight: Font.Medium
                onTextEdited: wizard.name = text
                // Return is the field's own: on to the purpose once the name is not empty,
                // blank or not, so the stage must not take it.
                Keys.onShortcutOverride: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        event.accepted = true
                }
                onAccepted: wizard.submitName()
                Component.onCompleted: forceActiveFocus()
            }
        }
    }

    Component {
        id: missionStep
        WizardField {
            ScrollView {
                id: missionScroll
                width: parent.width
                readonly property real line: missionArea.font.pixelSize * 1.3
                height: Math.max(line * 4, Math.min(missionArea.implicitHeight, line * 8))
                PlainTextArea {
                    id: missionArea
                    objectName: "companyMissionField"
                    background: null
                    padding: 0
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: ThemePalette.primary
                    placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                    placeholderText: "Build the friendliest budgeting app for freelancers."
                    selectByMouse: true
                    font.family: Tokens.fontFamily
                    font.pixelSize: 17
                    text: wizard.mission
                    onTextChanged: if (text !== wizard.mission) wizard.mission = text
                    Component.onCompleted: forceActiveFocus()
                }
            }
        }
    }

    Component {
        id: lookStep
        ThemeStudio {
            objectName: "companyThemeStudio"
            theme: wizard.theme
            onEdited: t => wizard.theme = t
        }
    }

    Component {
        id: projectStep
        FirstProjectStep {
            projectName: wizard.projectName
            projectPath: wizard.projectPath
            onNameEdited: (t) => wizard.projectName = t
            onPathChosen: (p) => wizard.choosePath(String(p))
        }
    }

    Component {
        id: chiefStep
        Column {
            spacing: 22
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 88
                height: 88
                // A soft shadow 4 below: rings that widen and fade stand in for a blur.
                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        readonly property real grow: index * 4
                        x: -grow / 2
                        y: 4 - grow / 2
                        width: 88 + grow
                        height: width
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 0.033)
                    }
                }
                AvatarView {
                    objectName: "chiefAvatar"
                    size: 88
                    name: wizard.chiefAvatarName
                    avatar: ({hue: 0.72, glyphSeed: "chief-of-staff"})
                }
            }
            WizardField {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 340)
                PlainField {
                    objectName: "chiefNameField"
                    width: parent.width
                    horizontalAlignment: TextInput.AlignHCenter
                    text: wizard.cosName
                    placeholderText: "Their name"
                    font.pixelSize: 20
                    font.weight: Font.Medium
                    onTextEdited: wizard.cosName = text
                    // A plain Return here goes straight to the review, so the stage must not
                    // take it; Ctrl+Return stays the stage's, on to the first hires.
                    Keys.onShortcutOverride: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier)
                            event.accepted = true
                    }
                    onAccepted: wizard.submitChief()
                    // Typing goes to the name at once, as on the name step.
                    Component.onCompleted: forceActiveFocus()
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 4
                spacing: 10
                Repeater {
                    model: ["Turns your requests into tasks for the right people",
                            "Proposes fully prepared hires as the team grows",
                            "Keeps the board accurate and writes you a daily brief"]
                    delegate: Row {
                        required property string modelData
                        spacing: 10
                        Rectangle {
                            y: line.baselineOffset - 7
                            width: 4
                            height: 4
                            radius: 2
                            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                        }
                        Text {
                            id: line
                            text: modelData
                            textFormat: Text.PlainText
                            color: ThemePalette.secondary
                            font.family: Tokens.fontFamily
                            font.pixelSize: 14
                        }
                    }
                }
            }
        }
    }

    Component {
        id: teamStep
        Item {
            implicitHeight: team.status === Loader.Ready ? team.implicitHeight : 0
            Loader {
                id: team
                width: parent.width
                // The team is set before the step completes, so the step seeds it itself; later
                // than the step change, whose binding must not see the seeded draft.
                Component.onCompleted: Qt.callLater(() => team.setSource("../firsthires/FirstHiresStep.qml",
                                                                         {team: wizard.team}))
            }
            // The step came on screen: a team is suggested once per draft.
            Component.onCompleted: Qt.callLater(() => wizard.team.seed())
        }
    }

    Component {
        id: reviewStep
        Item {
            implicitHeight: card.height
            CompanyReviewCard {
                id: card
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 440)
                flow: wizard
            }
        }
    }
}
