import QtQuick
import Didid

// The workspace wizard's step list: seven steps when creating, four when editing; rows up to
// the current one click, the next one too once the name is not blank (every row when
// editing). Its summary is the look's colour dots and the workspace's name.
FlowSidebar {
    id: sidebar
    visible: wizard.open
    title: wizard.sidebarTitle
    steps: wizard.steps
    current: wizard.current
    jumpable: wizard.jumpable
    onJump: index => wizard.jump(index)
    onCancel: wizard.cancel()

    CompanyWizardModel { id: wizard }

    summary: Component {
        Row {
            spacing: 10
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: -5
                Repeater {
                    model: wizard.theme.colors
                    delegate: Rectangle {
                        required property var modelData
                        width: 16
                        height: 16
                        radius: 8
                        color: ThemePalette.swatch(modelData.x, modelData.y)
                        border.width: 1.5
                        border.color: Qt.rgba(1, 1, 1, 0.8)
                    }
                }
            }
            Text {
                objectName: "companySummaryName"
                anchors.verticalCenter: parent.verticalCenter
                width: sidebar.width - 36 - x
                text: wizard.summaryName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: ThemePalette.onGlass
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
