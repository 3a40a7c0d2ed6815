import QtQuick
import QtQuick.Controls
import Didid

// A plan the employee asks to carry out: the plan, then either the CEO's decision row or
// the call's state. The creator hands in the call and whether it is the conversation's
// newest plan still waiting.
Rectangle {
    id: root
    property alias employeeId: plan.employeeId
    property alias toolUseId: plan.toolUseId
    property alias input: plan.input
    property alias hasResult: plan.hasResult
    property alias resultIsError: plan.resultIsError
    property alias newestOpen: plan.newestOpen
    readonly property alias model: plan
    readonly property color ink: ThemePalette.primary
    implicitHeight: column.implicitHeight
    radius: 14
    color: Qt.rgba(ink.r, ink.g, ink.b, 0.03)
    border.width: 1
    border.color: Qt.rgba(ink.r, ink.g, ink.b, 0.1)

    PlanCardModel { id: plan }

    Column {
        id: column
        width: parent.width
        Text {
            x: 18
            topPadding: 14
            text: "Plan"
            color: ThemePalette.secondary
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Item {
            width: parent.width
            implicitHeight: planText.implicitHeight + 22
            MarkdownText { id: planText; x: 18; y: 8; width: Math.min(700, parent.width - 36); text: plan.planText; size: 14 }
        }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.12); opacity: 0.6 }
        Item {
            width: parent.width
            implicitHeight: (plan.footer === "decision" ? row.implicitHeight : state.implicitHeight) + 20
            Text {
                id: state
                textFormat: Text.PlainText
                visible: plan.footer !== "decision"
                x: 18; y: 10
                text: plan.footerText
                color: plan.footer === "waiting" ? Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.5) : ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: 12
            }
            Row {
                id: row
                visible: plan.footer === "decision"
                x: 18; y: 10
                width: parent.width - 36
                spacing: 10
                PlainTextField {
                    objectName: "planFeedback"
                    width: parent.width - keep.width - approve.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: plan.feedback
                    onTextChanged: plan.feedback = text
                    placeholderText: "What should change? (optional)"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    background: null
                }
                Text {
                    id: keep
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Keep planning"
                    color: ThemePalette.secondary
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    TapHandler { onTapped: plan.keepPlanning() }
                }
                Rectangle {
                    id: approve
                    anchors.verticalCenter: parent.verticalCenter
                    width: approveText.implicitWidth + 28
                    height: 28
                    radius: 14
                    color: Qt.rgba(root.ink.r, root.ink.g, root.ink.b, 0.9)
                    Text {
                        id: approveText
                        anchors.centerIn: parent
                        text: "Approve plan"
                        color: ThemePalette.current.windowBackground
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    TapHandler { onTapped: plan.approve() }
                }
            }
        }
    }
}
