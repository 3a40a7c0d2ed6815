import QtQuick
import QtQuick.Controls
import Didid

// The memory page's scope tabs: the workspace, the project in view, each department and
// each person, groups parted by a thin divider; a click selects the tab's scope. The strip
// scrolls sideways and fades out at its trailing edge.
Item {
    id: root
    required property var page
    implicitHeight: 40
    height: 40

    // The selected tab's place, for the one mark that slides between tabs.
    readonly property Item current: {
        root.page.scope
        for (let i = 0; i < repeater.count; ++i) {
            const it = repeater.itemAt(i)
            if (it && it.selected) return it
        }
        return null
    }

    Flickable {
        id: strip
        anchors.fill: parent
        contentWidth: tabsRow.implicitWidth + 24
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            objectName: "memoryTabMark"
            visible: root.current !== null
            y: strip.height - 2
            height: 2
            radius: 1
            x: root.current ? root.current.x + root.current.tabX : 0
            width: root.current ? root.current.tabWidth : 0
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.85)
            Behavior on x { SpringMotion {} }
            Behavior on width { SpringMotion {} }
        }

        Row {
            id: tabsRow
            height: strip.height
            spacing: 18
            Repeater {
                id: repeater
                model: root.page.tabs
                delegate: Row {
                    id: tabItem
                    required property string key
                    required property string title
                    required property string symbol
                    required property string employeeId
                    required property var avatar
                    required property bool dividerBefore
                    required property bool selected
                    readonly property real tabX: tab.x
                    readonly property real tabWidth: tab.width
                    height: tabsRow.height
                    spacing: 18

                    Rectangle {
                        visible: tabItem.dividerBefore
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 14
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
                    }

                    AbstractButton {
                        id: tab
                        objectName: "memoryTab_" + tabItem.key
                        readonly property bool selected: tabItem.selected
                        height: parent.height
                        implicitWidth: label.implicitWidth
                        hoverEnabled: true
                        background: Item {}
                        onClicked: root.page.scope = tabItem.key
                        contentItem: Item {
                            implicitWidth: label.implicitWidth
                            Row {
                                id: label
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                opacity: Views.tabOpacity(tab.selected, tab.hovered)
                                readonly property color tint: tab.selected ? ThemePalette.primary : ThemePalette.secondary
                                SymbolIcon {
                                    visible: tabItem.employeeId === ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: tabItem.symbol
                                    size: 11.5
                                    font.weight: Font.Medium
                                    color: label.tint
                                }
                                AvatarView {
                                    visible: tabItem.employeeId !== ""
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: tabItem.title
                                    avatar: tabItem.avatar
                                    size: 16
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tabItem.title
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    font: Tokens.font(13, Font.Medium)
                                    color: label.tint
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The trailing 28 points fade into the card.
    Rectangle {
        anchors.right: parent.right
        width: 28
        height: parent.height
        visible: strip.contentWidth > strip.width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(ThemePalette.cardFill.r, ThemePalette.cardFill.g, ThemePalette.cardFill.b, 0) }
            GradientStop { position: 1; color: ThemePalette.cardFill }
        }
    }
}
