import QtQuick
import Didid

// The role templates as a grid of cards: a click fills the draft from the template and
// moves on to the placement step.
Column {
    id: step
    property HireWizardModel wizard
    spacing: 22

    Grid {
        id: grid
        objectName: "hireRoleGrid"
        anchors.horizontalCenter: parent.horizontalCenter
        // Three across from where a card holds a role's name of two words; two below.
        columns: step.width >= 540 ? 3 : 2
        columnSpacing: 12
        rowSpacing: 12
        readonly property real cell: (step.width - (columns - 1) * columnSpacing) / columns
        Repeater {
            model: step.wizard.roles
            delegate: ChoiceCard {
                required property var modelData
                objectName: "hireRole_" + modelData.id
                width: grid.cell
                // At least 56 of content, whatever the blurb.
                height: Math.max(implicitHeight, 56 + 28)
                selected: step.wizard.templateId === modelData.id
                onClicked: step.wizard.chooseTemplate(modelData.id)
                Column {
                    width: parent.width
                    spacing: 5
                    Text {
                        width: parent.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: ThemePalette.primary
                        font: Tokens.font(14, Font.DemiBold)
                    }
                    Text {
                        width: parent.width
                        text: modelData.blurb
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: ThemePalette.secondary
                        font: Tokens.font(12)
                    }
                }
            }
        }
    }

    Text {
        objectName: "hireToDescribe"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Or describe what you need instead"
        textFormat: Text.PlainText
        color: ThemePalette.primary
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        font.underline: true
        TapHandler { onTapped: step.wizard.mode = "describe" }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
