import QtQuick
import QtQuick.Controls
import Didid

// The Floor: the header with the greeting and how many are working, then in a scrolling
// column the brief to the chief of staff, the three figures of the day, and the People
// section beside the team feed. Everything it shows and does is the model's.
FocusScope {
    id: root
    // Found as the routed page, as every page of the shell.
    objectName: "page"
    readonly property string pageType: "FloorView"
    readonly property alias model: floorModel

    FloorModel { id: floorModel }
    Component.onCompleted: floorModel.refresh()

    Item {
        id: header
        width: parent.width
        height: 24 + Math.max(titleBlock.implicitHeight, edit.height) + 16

        Column {
            id: titleBlock
            x: 28
            y: 24
            width: Math.max(0, header.width - 56 - edit.width - 12)
            spacing: 4
            Text {
                id: titleText
                objectName: "floorTitle"
                width: parent.width
                text: floorModel.title
                textFormat: Text.PlainText
                font: Tokens.cardTitle
                color: ThemePalette.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "floorSubtitle"
                width: parent.width
                text: floorModel.subtitle
                textFormat: Text.PlainText
                font: Tokens.font(13)
                color: ThemePalette.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        SoftButton {
            id: edit
            objectName: "floorEditWorkspace"
            anchors.right: parent.right
            anchors.rightMargin: 28
            y: 24 + titleText.baselineOffset - 19
            symbol: "paintbrush.pointed"
            Accessible.name: "Edit workspace & theme"
            HoverHandler { id: editHover }
            PlainTip.visible: editHover.hovered
            PlainTip.text: "Edit workspace & theme"
            PlainTip.delay: 600
            onClicked: floorModel.editWorkspace()
        }
    }

    Flickable {
        id: flick
        objectName: "floorScroll"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 28
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 28
            width: flick.width - 56
            spacing: 26

            FloorBriefBox {
                objectName: "floorBriefBox"
                visible: floorModel.hasChief
                width: body.width
                floor: floorModel
            }

            // The figures of the day between hairlines.
            Row {
                id: strip
                objectName: "floorStrip"
                width: body.width
                Repeater {
                    model: floorModel.figures
                    delegate: Row {
                        required property var modelData
                        required property int index
                        Rectangle {
                            visible: index > 0
                            y: 8
                            width: 13
                            height: Math.max(0, stat.height - 16)
                            color: "transparent"
                            Rectangle {
                                x: 6
                                width: 1
                                height: parent.height
                                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
                            }
                        }
                        FloorStat {
                            id: stat
                            objectName: "floorStat_" + modelData.route
                            width: (strip.width - 26) / 3
                            value: modelData.value
                            caption: modelData.caption
                            help: modelData.help
                            onClicked: floorModel.openRoute(modelData.route)
                        }
                    }
                }
            }

            // The feed beside the people, or under them when the cards would get narrower
            // than one card's least width.
            Item {
                id: columns
                readonly property bool stacked: width - 32 - 290 < people.cardMinimum
                width: body.width
                height: stacked ? people.implicitHeight + 26 + feed.implicitHeight
                                : Math.max(people.implicitHeight, feed.implicitHeight)
                PeopleSection {
                    id: people
                    width: columns.stacked ? parent.width : Math.max(0, parent.width - 32 - 290)
                    floor: floorModel
                }
                FeedColumn {
                    id: feed
                    x: columns.stacked ? 0 : parent.width - 290
                    y: columns.stacked ? people.implicitHeight + 26 : 0
                    width: columns.stacked ? parent.width : 290
                    floor: floorModel
                }
            }
        }
    }
}
