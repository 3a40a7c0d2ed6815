import QtQuick
import Didid

// A QR code on a white card with the brand badge in its middle; the code's high error
// correction reads through the badge.
Rectangle {
    id: view
    property string text
    radius: 10
    color: "white"
    QrCodeItem {
        objectName: "qrCode"
        anchors.fill: parent
        anchors.margins: 10
        text: view.text
    }
    Rectangle {
        anchors.centerIn: parent
        width: 38
        height: 38
        radius: 9
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(Tokens.indigo, 1.25) }
            GradientStop { position: 1; color: Tokens.indigo }
        }
        DididMark {
            anchors.centerIn: parent
            size: 24
            tint: "white"
        }
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: 3
            border.color: "white"
        }
    }
}
