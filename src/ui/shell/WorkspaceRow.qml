import QtQuick
import Didid

// One workspace in the picker: tile, name and mission, figures, faces and its key.
Item {
    id: row
    objectName: "workspaceRow"
    property var workspace
    property bool highlighted: false
    signal open()
    signal entered()
    signal exited()
    height: 62

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, row.highlighted ? 0.06 : 0)
        Behavior on color { enabled: Motion.enabled; ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
    }

    WorkspaceTile {
        id: tile
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 40
        workspace: row.workspace
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.workspace.name
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: ThemePalette.primary
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.workspace.mission
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Row {
            visible: row.workspace.hasStats
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Row {
                visible: (row.workspace.badge ?? "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: row.workspace.badge === "decisions" ? Qt.rgba(1, 0.42, 0.35, 1)
                                                               : Tokens.employeeStatusColor("working")
                }
                Text {
                    textFormat: Text.PlainText
                    text: row.workspace.badgeText ?? ""
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: row.workspace.badge === "decisions" ? Qt.rgba(1, 0.5, 0.45, 1) : ThemePalette.secondary
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: row.workspace.projectsText ?? ""
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
            }
        }
        FacePile {
            visible: row.workspace.hasStats && (row.workspace.people ?? []).length > 0
            anchors.verticalCenter: parent.verticalCenter
            people: row.workspace.people ?? []
            size: 20
            limit: 3
            ring: ThemePalette.current.windowBackground
        }
        Text {
            textFormat: Text.PlainText
            width: 26
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.workspace.hint
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
            opacity: row.highlighted ? 1 : 0
        }
    }

    HoverHandler {
        onHoveredChanged: hovered ? row.entered() : row.exited()
    }
    TapHandler { onTapped: row.open() }
}
