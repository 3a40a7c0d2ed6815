import QtQuick
import QtQuick.Window
import Didid

// The main window until the window shell takes its place: the office's state in text.
Window {
    id: window
    title: "Didid"
    width: 1320
    height: 840
    visible: true

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            text: AppModel.ready ? (AppModel.companyName.length > 0 ? AppModel.companyName : "Didid")
                                 : "Starting…"
            font.pixelSize: 28
        }
        Text {
            visible: AppModel.startupError.length > 0
            text: AppModel.startupError
            color: "#b3261e"
            wrapMode: Text.Wrap
            width: Math.min(window.width - 80, 900)
        }
    }

    CommandBar { anchors.fill: parent }
}
