import QtQuick
import QtQuick.Controls
import Didid

// One row per employee of the workspace with a switch that grants or revokes the app. The
// switch shows what is stored: it moves once the grants come back changed.
Column {
    id: root
    objectName: "appAccessList"
    property string app: ""
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    spacing: 0

    AppAccessModel {
        id: access
        app: root.app
    }

    Text {
        objectName: "appAccessNobody"
        visible: access.empty
        topPadding: 10
        bottomPadding: 10
        text: "No one works here yet."
        textFormat: Text.PlainText
        font: Tokens.font(12)
        color: root.tint(0.45)
    }

    Repeater {
        model: access.rows
        delegate: Item {
            id: row
            required property var model
            objectName: "appAccessRow_" + model.employeeId
            width: root.width
            height: Math.max(names.implicitHeight, toggle.implicitHeight, 24) + 14
            AvatarView {
                id: face
                anchors.verticalCenter: parent.verticalCenter
                name: row.model.name
                avatar: row.model.avatar
                size: 24
            }
            Column {
                id: names
                anchors.left: face.right
                anchors.leftMargin: 10
                anchors.right: toggle.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: row.model.name
                    textFormat: Text.PlainText
                    font: Tokens.font(13, Font.Medium)
                    color: ThemePalette.primary
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: row.model.title
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: root.tint(0.45)
                }
            }
            SettingsToggle {
                id: toggle
                objectName: "appAccessSwitch_" + row.model.employeeId
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                on: row.model.allowed
                onToggled: (on) => access.setAllowed(row.model.employeeId, on)
            }
            Rectangle {
                visible: !row.model.last
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: root.tint(0.06)
            }
        }
    }
}
