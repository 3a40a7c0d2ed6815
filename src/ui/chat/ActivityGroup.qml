import QtQuick
import QtQuick.Controls
import Didid

// The tool calls between two pieces of text, folded into one line: "Ran N steps" (or the
// one call's phrase), the failures, a pulsing mark while the last call runs; a click lists a
// row per call.
Column {
    id: root
    // {calls, title, failedCount, spinner} as the transcript model gives a tools item.
    property var group: ({})
    property bool expanded: false
    // Asked to open or close; a holder that keeps the state binds `expanded`.
    signal toggled(bool open)
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                               ThemePalette.primary.b, 0.45)
    readonly property bool single: typeof group.title !== "string"
    spacing: 6

    AbstractButton {
        objectName: "activityHeader"
        implicitWidth: header.implicitWidth
        implicitHeight: header.implicitHeight
        onClicked: {
            const open = !root.expanded
            root.toggled(open)
            if (root.expanded !== open) root.expanded = open
        }
        contentItem: Row {
            id: header
            spacing: 4
            Text {
                objectName: "activityTitle"
                anchors.verticalCenter: parent.verticalCenter
                visible: !root.single
                text: root.single ? "" : root.group.title
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: root.tertiary
            }
            ToolPhraseText {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.single
                phrase: root.single ? root.group.title : ({})
                color: root.tertiary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "activityFailed"
                anchors.verticalCenter: parent.verticalCenter
                visible: (root.group.failedCount || 0) > 0
                text: "\u00b7 " + (root.group.failedCount || 0) + " failed"
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Qt.rgba(1, 0.23, 0.19, 0.8)
            }
            RunningMark {
                objectName: "activitySpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.group.spinner === true
                color: root.tertiary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 8
                font.weight: Font.DemiBold
                color: root.tertiary
                rotation: root.expanded ? 90 : 0
                Behavior on rotation { SpringMotion {} }
            }
        }
    }
    Loader {
        width: root.width
        active: root.expanded
        visible: active
        sourceComponent: Item {
            implicitHeight: rows.implicitHeight
            Rectangle {
                width: 1
                height: parent.height
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            }
            Column {
                id: rows
                x: 10
                width: parent.width - 10
                spacing: 2
                Repeater {
                    model: root.group.calls || []
                    ToolRow { width: rows.width; call: modelData }
                }
            }
        }
    }
}
