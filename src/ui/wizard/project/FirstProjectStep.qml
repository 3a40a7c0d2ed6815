import QtQuick
import QtQuick.Controls
import Didid

// The workspace wizard's first project: a folder box to click or drop a folder onto, and
// the project's name. Both optional. The host owns the draft: a chosen folder comes as
// pathChosen, and while the name is empty also as nameEdited with the folder's display
// name; typing comes as nameEdited.
Column {
    id: step
    objectName: "firstProjectStep"
    property string projectName
    property string projectPath
    signal nameEdited(string name)
    signal pathChosen(string path)
    property bool dropTargeted: false
    readonly property bool hasFolder: projectPath !== ""
    readonly property color ink: ThemePalette.primary
    width: parent ? parent.width : 540
    spacing: 16

    FolderPick {
        id: pick
        onChosen: (path) => {
            step.pathChosen(path)
            if (step.projectName === "") step.nameEdited(pick.displayName(path))
        }
    }

    Rectangle {
        id: box
        objectName: "firstProjectFolder"
        width: parent.width
        height: boxColumn.implicitHeight + 60
        radius: 16
        color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, step.dropTargeted ? 0.08 : 0.04)
        DashedFrame {
            anchors.fill: parent
            radius: 16
            dashed: !step.hasFolder
            dash: 6
            gap: 5
            strokeColor: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, step.dropTargeted ? 0.4 : 0.14)
        }
        Column {
            id: boxColumn
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                height: 40
                symbol: step.hasFolder ? "folder.fill" : "folder.badge.plus"
                size: 34
                font.weight: Font.Light
                color: ThemePalette.primary
                opacity: 0.8
            }
            Text {
                objectName: "firstProjectFolderTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: step.hasFolder ? pick.lastComponent(step.projectPath) : "Choose a folder"
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: ThemePalette.primary
                font.family: Tokens.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: step.hasFolder ? pick.shortPath(step.projectPath) : "or drop one here"
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: step.hasFolder ? 12 : Math.round(12.5)
            }
        }
        // Opened again, it shows the folder chosen.
        TapHandler { onTapped: pick.choose("Choose your project's folder", step.projectPath) }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        DropArea {
            anchors.fill: parent
            onEntered: (drag) => {
                step.dropTargeted = drag.hasUrls
                drag.accepted = drag.hasUrls
            }
            onExited: step.dropTargeted = false
            onDropped: (drop) => {
                step.dropTargeted = false
                if (pick.drop(drop.urls)) drop.accept()
            }
        }
    }

    WizardField {
        width: parent.width
        PlainTextField {
            objectName: "firstProjectName"
            width: parent.width
            padding: 0
            background: null
            placeholderText: step.hasFolder ? pick.displayName(step.projectPath) : "Project name"
            placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
            color: ThemePalette.primary
            font.family: Tokens.fontFamily
            font.pixelSize: 17
            font.weight: Font.Medium
            selectByMouse: true
            text: step.projectName
            onTextEdited: step.nameEdited(text)
        }
    }

    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "No folder yet? Skip this; you'll get a General project and can add folders any time from the sidebar."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ThemePalette.secondary
        opacity: 0.7
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(12.5)
    }
}
