import QtQuick
import Didid

// The first-run tour until it is built: it names itself and hands over.
Rectangle {
    objectName: "tour"
    color: "#131416"

    Column {
        anchors.centerIn: parent
        spacing: 18
        DididMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 64
            animated: true
            tint: "white"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Didid"
            font.family: Tokens.fontFamily
            font.pixelSize: 26
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "The first-run tour comes in a later version."
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        PrimaryButton {
            objectName: "finishTour"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            text: "Continue"
            fillColor: Tokens.indigo
            onClicked: Shell.finishTour()
        }
    }
}
