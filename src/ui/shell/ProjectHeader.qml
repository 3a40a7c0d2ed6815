import QtQuick
import QtQuick.Controls
import Didid

// The current project's name and folder on a two-line button; a click opens the project
// menu. Absent without a current project.
Item {
    id: header
    objectName: "projectHeader"
    required property SidebarModel sidebar
    readonly property var project: sidebar.header
    readonly property bool present: project.id !== undefined

    implicitHeight: present ? 42 : 0
    visible: present

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 9
        color: Qt.rgba(ThemePalette.onGlass.r, ThemePalette.onGlass.g, ThemePalette.onGlass.b, hover.hovered ? 0.08 : 0)

        Column {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: chevron.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: header.present ? header.project.name : ""
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: ThemePalette.onGlass
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: header.present ? header.project.subtitle : ""
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: ThemePalette.onGlassSecondary
                // A long path keeps its root and its end.
                elide: Text.ElideMiddle
            }
        }
        SymbolIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.up.chevron.down"
            size: 9
            font.weight: Font.DemiBold
            color: ThemePalette.onGlassSecondary
            opacity: hover.hovered ? 1 : 0.6
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: menu.popup(face, 0, face.height + 4) }
    }

    PlainMenu {
        id: menu
        objectName: "projectMenu"
        PlainMenuItem {
            text: header.sidebar.workspaceName
            enabled: false
        }
        Instantiator {
            model: header.sidebar.projects
            delegate: PlainMenuItem {
                required property var model
                text: model.name
                checkable: model.current
                checked: model.current
                onTriggered: header.sidebar.selectProject(model.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        PlainMenuSeparator {}
        PlainMenuItem { text: "New project…"; onTriggered: header.sidebar.newProject() }
        PlainMenuItem {
            text: header.present ? header.project.editTitle : ""
            onTriggered: header.sidebar.editProject()
        }
        PlainMenuItem {
            text: "Reveal folder in the file manager"
            visible: header.present && header.project.hasFolder
            height: visible ? implicitHeight : 0
            onTriggered: header.sidebar.revealProjectFolder()
        }
        PlainMenuSeparator {}
        PlainMenuItem { text: "All workspaces…"; onTriggered: header.sidebar.showWorkspaces() }
    }
}
