import QtQuick
import Didid

// The project flow's step list: "Folder", "Details", "Look", "Review", the look it will
// have, its name and its folder, and "Cancel".
Item {
    id: sidebar
    objectName: "projectSidebar"

    ProjectWizardModel {
        id: projectFlow
        readsFacts: false
    }

    FlowSidebar {
        anchors.fill: parent
        visible: projectFlow.open
        title: projectFlow.sidebarTitle
        steps: projectFlow.steps
        current: projectFlow.step
        jumpable: projectFlow.jumpable
        summary: summaryView
        onJump: (index) => projectFlow.jump(index)
        onCancel: projectFlow.cancel()
    }

    Component {
        id: summaryView
        Row {
            spacing: 10
            Item {
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
                ThemeSwatch {
                    objectName: "projectSwatch"
                    anchors.fill: parent
                    theme: projectFlow.shownTheme
                    topRadius: 6
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.3)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: sidebar.width - 36 - 32
                spacing: 1
                Text {
                    objectName: "projectSummaryName"
                    width: parent.width
                    text: projectFlow.summaryName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: ThemePalette.onGlass
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "projectSummaryPath"
                    visible: projectFlow.path !== ""
                    width: parent.width
                    text: projectFlow.shortPath
                    textFormat: Text.PlainText
                    elide: Text.ElideLeft
                    color: ThemePalette.onGlass
                    opacity: 0.65
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(10.5)
                }
            }
        }
    }
}
