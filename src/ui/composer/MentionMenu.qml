import QtQuick
import QtQuick.Controls
import Didid

// The mention menu above the composer's card: the candidates under their section headers,
// the highlighted row filled, the text of an empty menu and the key hints. Rows, highlight
// and heights come from the composer's MentionMenuModel; a click inserts the candidate.
Item {
    id: root
    required property MentionMenuModel menu
    // Called with the row's index.
    property var pick: null

    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 12

    Connections {
        target: root.menu
        function onChanged() {
            if (root.menu.selected >= 0 && root.menu.selected < list.count)
                list.positionViewAtIndex(root.menu.selected, ListView.Center)
        }
    }

    // Shadow: black at 0.18, about 12 points soft, 4 points down, in four layers under the
    // card (whose fill hides all but a trace of them).
    Repeater {
        model: 4
        Rectangle {
            required property int index
            objectName: "mentionMenuShadow"
            x: -index * 3
            y: 4 - index * 3
            width: root.width + index * 6
            height: root.height + index * 6
            radius: 12 + index * 3
            color: Qt.rgba(0, 0, 0, 0.18 / 4 * (1 - index / 5))
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                       ThemePalette.current.windowBackground.b, 0.97)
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
            height: root.menu.listHeight
            visible: count > 0
            clip: true
            model: root.menu.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                id: block
                required property int index
                required property string kind
                required property string section
                required property bool showsHeader
                required property string title
                required property string detail
                required property bool highlighted
                required property var avatar
                readonly property bool isFile: kind === "file"

                width: ListView.view.width

                Text {
                    visible: block.showsHeader
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: block.index === 0 ? 4 : 10
                    bottomPadding: 3
                    height: visible ? 24 : 0
                    text: block.section
                    textFormat: Text.PlainText
                    font: Tokens.font(10.5, Font.DemiBold)
                    color: root.tertiary
                }

                Rectangle {
                    objectName: "mentionRow"
                    width: parent.width
                    height: 30
                    radius: 8
                    color: block.highlighted ? Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08)
                                             : "transparent"

                    Row {
                        x: 12
                        width: parent.width - 24
                        height: parent.height
                        spacing: 10

                        AvatarView {
                            visible: block.kind === "person"
                            anchors.verticalCenter: parent.verticalCenter
                            name: block.title
                            avatar: block.avatar
                            size: 20
                        }
                        SymbolIcon {
                            visible: block.kind !== "person"
                            width: 20
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: block.isFile ? "doc.text" : "doc.richtext"
                            size: 11
                            color: root.secondary
                        }
                        Text {
                            id: name
                            anchors.verticalCenter: parent.verticalCenter
                            text: block.title
                            textFormat: Text.PlainText
                            font: Tokens.font(13, Font.Medium)
                            color: root.primary
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, parent.width - 30)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: block.detail.length > 0
                            width: Math.max(0, parent.width - name.width - 40)
                            text: block.detail
                            textFormat: Text.PlainText
                            font: Tokens.font(block.kind === "person" ? 12 : 11.5)
                            color: block.kind === "person" ? root.secondary : root.tertiary
                            elide: block.kind === "person" ? Text.ElideRight : Text.ElideLeft
                            maximumLineCount: 1
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (typeof root.pick === "function") root.pick(block.index)
                    }
                }
            }
        }

        Text {
            visible: list.count === 0
            width: parent.width
            padding: 12
            text: root.menu.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(12)
            color: root.secondary
        }

        Text {
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            text: "\u2191\u2193 to choose \u00b7 Tab or Enter to insert \u00b7 Esc to close"
            textFormat: Text.PlainText
            font: Tokens.font(11)
            color: root.tertiary
        }
    }
}
