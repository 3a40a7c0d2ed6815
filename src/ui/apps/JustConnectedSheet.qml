import QtQuick
import QtQuick.Controls
import Didid

// Asked right after an app's connection completed: which employees may use it. Every
// switch is saved at once; "Done", Return or Escape tells the host, which closes the card.
FocusScope {
    id: root
    objectName: "justConnectedSheet"
    property string slug: ""
    signal done()
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    implicitWidth: 440
    implicitHeight: column.implicitHeight + 48
    width: implicitWidth
    height: implicitHeight
    focus: true

    Keys.onReturnPressed: root.done()
    Keys.onEnterPressed: root.done()
    Keys.onEscapePressed: root.done()

    AppAccessModel {
        id: access
        app: root.slug
    }

    // Its shadow: black at 0.25, 20 soft, 8 down. The shared blurred picture (black at 0.3,
    // 30 soft, 45 of margin round a corner of 20) drawn at two thirds: 20 soft round 13.
    BorderImage {
        objectName: "justConnectedShadow"
        source: "qrc:/Didid/resources/palette/shadow.png"
        transformOrigin: Item.TopLeft
        scale: 2 / 3
        x: -30
        y: 8 - 30
        width: (root.width + 60) * 1.5
        height: (root.height + 60) * 1.5
        border.left: 65
        border.right: 65
        border.top: 65
        border.bottom: 65
        opacity: 0.25 / 0.3
        smooth: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: ThemePalette.windowBackground
        border.width: 1
        border.color: root.tint(0.12)
    }

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 18

        Row {
            width: parent.width
            spacing: 14
            AppLogo {
                id: logo
                anchors.verticalCenter: parent.verticalCenter
                url: access.logoURL
                name: access.name
                size: 32
            }
            Column {
                width: parent.width - logo.width - 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: "justConnectedTitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Who can use " + access.name + "?"
                    textFormat: Text.PlainText
                    font: Tokens.font(15, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "They act as you, and ask before sending or changing anything."
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
            }
        }

        Flickable {
            id: scroller
            objectName: "justConnectedScroller"
            width: parent.width
            height: Math.min(340, list.implicitHeight)
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            AppAccessList {
                id: list
                width: scroller.width
                app: root.slug
            }
        }

        Item {
            width: parent.width
            height: doneButton.implicitHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "You can change this any time."
                textFormat: Text.PlainText
                font: Tokens.font(12)
                color: ThemePalette.secondary
            }
            HeaderButton {
                id: doneButton
                objectName: "justConnectedDone"
                anchors.right: parent.right
                prominent: true
                text: "Done"
                onClicked: root.done()
            }
        }
    }
}
