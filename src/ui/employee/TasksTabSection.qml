import QtQuick
import Didid

// One group of the tasks tab: its heading and count, its rows and, for a cut-short group,
// the button that shows all of it or fewer.
Column {
    id: section
    property string title
    property var rows
    property bool showAssignee: false
    // The group's full size when it was cut short, else 0.
    property int more: 0
    property string moreLabel
    signal moreClicked()
    signal openTask(string taskId)

    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    visible: rows !== null && rows !== undefined && rows.count > 0
    spacing: 6

    Row {
        leftPadding: 12
        rightPadding: 12
        bottomPadding: 2
        spacing: 8
        Text {
            id: heading
            objectName: "taskGroupTitle"
            text: section.title
            textFormat: Text.PlainText
            font: Tokens.font(13, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            objectName: "taskGroupCount"
            anchors.baseline: heading.baseline
            text: section.more > 0 ? section.more : (section.rows ? section.rows.count : 0)
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 12
            color: section.tertiary
        }
    }

    Column {
        width: section.width
        spacing: 1
        // Rows fade in; the rest of the group makes room with the shared spring.
        add: Transition { SpringMotion { property: "opacity"; from: 0; to: 1 } }
        move: Transition { SpringMotion { property: "y" } }
        Repeater {
            model: section.rows
            delegate: TaskRow {
                width: section.width
                showAssignee: section.showAssignee
                onClicked: section.openTask(taskId)
            }
        }
    }

    Item {
        visible: section.more > 0
        width: moreButton.implicitWidth + 5
        height: moreButton.implicitHeight + 2
        ProfileTextButton {
            id: moreButton
            objectName: "taskGroupMore"
            x: 5
            y: 2
            text: section.moreLabel
            size: 12
            onClicked: section.moreClicked()
        }
    }
}
