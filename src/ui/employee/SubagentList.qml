import QtQuick
import Didid

// The sub-agents running now: each one's description ("Sub-agent" without one) and, when
// it has one, its summary in two lines at most. Shows the rows it is given, as given.
Item {
    id: root
    // [{taskId, description, summary}]
    property var agents: []
    implicitWidth: 300
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        spacing: 10
        Text {
            objectName: "subagentHeading"
            text: "Running now"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: ThemePalette.secondary
        }
        Repeater {
            model: root.agents
            Column {
                required property var modelData
                objectName: "subagentRow"
                width: column.width
                spacing: 2
                Text {
                    objectName: "subagentTitle"
                    width: parent.width
                    text: modelData.description !== "" ? modelData.description : "Sub-agent"
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: ThemePalette.primary
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "subagentSummary"
                    width: parent.width
                    visible: modelData.summary !== ""
                    text: modelData.summary
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                    color: ThemePalette.secondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}
