import QtQuick
import QtQuick.Controls
import Didid

// The terminal tab of an employee's page: the invitation to take the wheel, or the live
// session (a status row over the terminal) while the employee's queue is paused.
Item {
    id: tab
    objectName: "terminalTab"
    property string employeeId
    readonly property alias model: tabModel

    TerminalTabModel {
        id: tabModel
        employeeId: tab.employeeId
    }

    Column {
        id: intro
        objectName: "terminalIntro"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -20
        width: Math.min(parent.width - 80, 460)
        spacing: 0
        visible: opacity > 0
        opacity: tabModel.live ? 0 : 1
        Behavior on opacity { SpringMotion {} }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Take the wheel"
            textFormat: Text.PlainText
            font: Tokens.font(20, Font.DemiBold)
            color: ThemePalette.primary
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "terminalDescription"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 440)
            text: tabModel.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            lineHeightMode: Text.FixedHeight
            lineHeight: 13.5 * 1.3 + 3
            font: Tokens.font(13.5, Font.Normal)
            color: ThemePalette.secondary
        }
        Item { width: 1; height: 26 }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 36
            PrimaryButton {
                objectName: "terminalOpen"
                anchors.fill: parent
                visible: !tabModel.starting
                enabled: !tabModel.starting
                text: "Open terminal session"
                fillColor: Tokens.indigo
                onClicked: tabModel.open()
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                running: tabModel.starting
                visible: tabModel.starting
            }
        }
        Item { width: 1; height: 14 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            text: tabModel.queueNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Tokens.font(11.5, Font.Normal)
            color: ThemePalette.secondary
            opacity: 0.7
        }
        Item { width: 1; height: 6; visible: exitLine.visible }
        Text {
            id: exitLine
            objectName: "terminalExitLine"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: tabModel.exitLine
            textFormat: Text.PlainText
            font: Tokens.font(11.5, Font.Normal)
            color: ThemePalette.secondary
            opacity: 0.7
        }
    }

    Loader {
        id: live
        anchors.fill: parent
        active: tabModel.live
        sourceComponent: Component {
            Item {
                Row {
                    id: status
                    objectName: "terminalLiveRow"
                    x: 18
                    width: parent.width - 30
                    height: 36
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: Qt.rgba(0.2, 0.78, 0.35, 0.85)
                    }
                    Text {
                        objectName: "terminalLiveText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: status.width - 14 - handBack.width - 16 - plainNote.implicitWidth
                        elide: Text.ElideRight
                        text: tabModel.liveText
                        textFormat: Text.PlainText
                        font: Tokens.font(12, Font.Normal)
                        color: ThemePalette.secondary
                    }
                    Text {
                        id: plainNote
                        anchors.verticalCenter: parent.verticalCenter
                        text: "No scrollback or mouse"
                        textFormat: Text.PlainText
                        font: Tokens.font(11, Font.Normal)
                        color: ThemePalette.secondary
                        opacity: 0.6
                    }
                    ProfileTextButton {
                        id: handBack
                        objectName: "terminalHandBack"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Hand back"
                        tone: "normal"
                        size: 12.5
                        PlainTip.visible: hovering
                        PlainTip.text: tabModel.handBackTip
                        onClicked: tabModel.handBack()
                    }
                }
                Rectangle {
                    anchors.fill: terminal
                    radius: 10
                    color: "#121212"
                }
                TerminalView {
                    id: terminal
                    objectName: "terminalView"
                    anchors.fill: parent
                    anchors.topMargin: 36
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.bottomMargin: 12
                    session: tabModel.session
                    focus: true
                    // Keys reach the terminal from the moment it is shown.
                    Component.onCompleted: forceActiveFocus()
                }
            }
        }
    }
}
