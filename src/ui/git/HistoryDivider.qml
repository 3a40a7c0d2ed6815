import QtQuick
import Didid

// A captioned hairline between the branch's own commits and those already in its base.
Item {
    id: root
    property string text
    implicitHeight: caption.implicitHeight + 16
    Rectangle {
        x: 10
        width: (parent.width - 20 - caption.implicitWidth - 16) / 2
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: GitTints.ink(0.08)
    }
    Text {
        id: caption
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Tokens.font(10.5, Font.DemiBold)
        color: GitTints.tertiary
    }
    Rectangle {
        anchors.right: parent.right
        anchors.rightMargin: 10
        width: (parent.width - 20 - caption.implicitWidth - 16) / 2
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: GitTints.ink(0.08)
    }
}
