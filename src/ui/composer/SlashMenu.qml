import QtQuick
import QtQuick.Controls
import Didid

// The slash menu above the composer's card: one row per suggestion ("/" and the name, its
// description, "Didid" on the application's own commands), the highlighted row filled, at
// most ten rows high before it scrolls, and the key hints under it. The rows and the
// highlight come from the composer's SlashMenuModel; a click picks the row.
Item {
    id: root
    required property SlashMenuModel menu

    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 12
    visible: menu.open

    Connections {
        target: root.menu
        function onSelectedChanged() {
            if (root.menu.selected >= 0 && root.menu.selected < list.count)
                list.positionViewAtIndex(root.menu.selected, ListView.Center)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                       ThemePalette.current.windowBackground.b, 0.96)
        border.width: 1
        border.color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.1)
    }

    Column {
        id: column
        x: 6
        y: 6
        width: root.width - 12

        ListView {
            id: list
            width: parent.width
            height: 30 * Math.min(count, 10)
            clip: true
            model: root.menu.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: list.count > 10 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

            delegate: Rectangle {
                id: row
                required property int index
                required property string name
                required property string blurb
                required property bool isNative

                width: ListView.view.width
                height: 30
                radius: 8
                color: index === root.menu.selected
                       ? Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08) : "transparent"

                Row {
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    spacing: 12

                    Text {
                        id: command
                        anchors.verticalCenter: parent.verticalCenter
                        text: "/" + row.name
                        textFormat: Text.PlainText
                        font.family: Tokens.monoFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: root.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - command.width - (badge.visible ? badge.width + 24 : 12))
                        visible: row.blurb.length > 0
                        text: row.blurb
                        textFormat: Text.PlainText
                        font: Tokens.font(12)
                        color: root.secondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Text {
                    id: badge
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.isNative
                    text: "Didid"
                    font: Tokens.font(10.5, Font.Medium)
                    color: root.tertiary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.menu.pick(row.name)
                }
            }
        }

        Text {
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            text: root.menu.hint
            textFormat: Text.PlainText
            font: Tokens.font(11)
            color: root.tertiary
        }
    }
}
