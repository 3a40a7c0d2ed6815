import QtQuick

// The workspaces' copy to the folder the CEO chose, shown while it runs at start, before
// the main window (and the theme it brings) opens; loaded on an engine of its own, so it
// names no type of the application's module. Closing it does not stop the copy.
Window {
    id: moveWindow
    objectName: "workspaceMoveWindow"
    // The start-up's WorkspaceMoveProgress: `text` and `fraction`.
    required property QtObject progress
    title: "Didid"
    width: 440
    height: 124
    minimumWidth: 440
    minimumHeight: 124
    maximumWidth: 440
    maximumHeight: 124
    visible: true
    color: "#1c1c1e"

    Column {
        x: 24
        y: 22
        width: moveWindow.width - 48
        spacing: 10
        Text {
            text: "Moving your workspaces"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "#f5f5f7"
        }
        Text {
            objectName: "moveProgressText"
            width: parent.width
            text: moveWindow.progress.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: "#c7c7cc"
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: "#3a3a3c"
            Rectangle {
                objectName: "moveProgressBar"
                width: parent.width * Math.max(0, Math.min(1, moveWindow.progress.fraction))
                height: parent.height
                radius: parent.radius
                color: "#0a84ff"
            }
        }
    }
}
