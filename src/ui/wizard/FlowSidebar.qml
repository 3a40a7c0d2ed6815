import QtQuick
import Didid

// The step list of a setup flow on the window's glass: the flow's title, one numbered row
// per step (done, current, upcoming), the flow's summary near the bottom, and "Cancel".
// Rows are known by their position, so a renamed step keeps its row.
Item {
    id: sidebar
    property string title
    property var steps: []
    property int current: 0
    // Whether each row may be clicked.
    property var jumpable: []
    property Component summary
    signal jump(int index)
    signal cancel

    Column {
        id: top
        width: parent.width
        Item { width: 1; height: 44 }
        Text {
            objectName: "flowTitle"
            x: 18
            width: parent.width - 36
            topPadding: 14
            bottomPadding: 14
            text: sidebar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: ThemePalette.onGlass
            font.family: Tokens.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Column {
            x: 8
            width: parent.width - 16
            spacing: 2
            Repeater {
                model: sidebar.steps.length
                delegate: Item {
                    id: row
                    required property int index
                    readonly property string state: index < sidebar.current ? "done"
                                                    : index === sidebar.current ? "current" : "upcoming"
                    readonly property bool clickable: sidebar.jumpable[index] === true
                    objectName: "flowStep" + index
                    width: parent.width
                    height: 30
                    enabled: clickable
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: ThemePalette.selection
                        opacity: row.state === "current" ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
                    }
                    Row {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        opacity: row.state === "upcoming" ? 0.5 : 1
                        Behavior on opacity { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: "transparent"
                            border.width: 1.2
                            border.color: Qt.rgba(ThemePalette.onGlass.r, ThemePalette.onGlass.g, ThemePalette.onGlass.b,
                                                  row.state === "upcoming" ? 0.3 : 0.7)
                            SymbolIcon {
                                anchors.centerIn: parent
                                visible: row.state === "done"
                                symbol: "checkmark"
                                size: 8.5
                                font.weight: Font.Bold
                                color: ThemePalette.onGlass
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                visible: row.state !== "done"
                                text: row.index + 1
                                color: ThemePalette.onGlass
                                font.family: Tokens.fontFamily
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.width - 20 - 28
                            text: sidebar.steps[row.index]
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: ThemePalette.onGlass
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                    }
                    TapHandler { onTapped: sidebar.jump(row.index) }
                }
            }
        }
    }

    Column {
        anchors.bottom: parent.bottom
        width: parent.width
        Loader {
            x: 18
            width: parent.width - 36
            active: sidebar.summary !== null
            sourceComponent: sidebar.summary
        }
        Item { width: 1; height: 16 }
        Item {
            width: parent.width
            height: 28 + 18
            SoftButton {
                objectName: "flowCancel"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 0
                text: "Cancel"
                textColor: ThemePalette.onGlass
                onClicked: sidebar.cancel()
            }
        }
    }
}
