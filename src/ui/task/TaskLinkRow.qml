import QtQuick
import QtQuick.Controls
import Didid

// One line about a related task: status dot, key, title and, in the full form, the
// assignee's avatar. `removable` offers "Remove" while the pointer is over the row.
Item {
    id: root
    // A link's fields: taskId, taskKey, title, status, statusLabel, assigneeName, assigneeAvatar.
    property var link: ({})
    property bool compact: false
    property bool removable: false
    signal clicked()
    signal removeClicked()

    readonly property bool hovering: hover.hovered
    readonly property bool closed: link.status === "done" || link.status === "cancelled"

    implicitHeight: compact ? 22 : 30
    implicitWidth: row.implicitWidth + 12

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.hovering ? 0.05 : 0)
    }
    HoverHandler { id: hover }
    // Below the row, so that "Remove" takes its own clicks.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    PlainTip.visible: hover.hovered && !removeButton.hovered && !dot.hovered
    PlainTip.text: root.link.title || ""
    PlainTip.delay: 600

    Row {
        id: row
        x: 6
        width: parent.width - 12
        height: parent.height
        spacing: 9

        Rectangle {
            id: dotShape
            objectName: "linkStatusDot"
            width: 6; height: 6; radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: Tokens.taskStatusColor(root.link.status || "")
            HoverHandler { id: dot }
            PlainTip.visible: dot.hovered
            PlainTip.text: root.link.statusLabel || ""
        }
        Text {
            id: keyText
            objectName: "linkKey"
            anchors.verticalCenter: parent.verticalCenter
            text: root.link.taskKey || ""
            textFormat: Text.PlainText
            font: Tokens.font(12, Font.Medium)
            color: ThemePalette.secondary
        }
        Text {
            objectName: "linkTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - dotShape.width - keyText.implicitWidth - trailing.width - 3 * row.spacing)
            text: root.link.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.strikeout: root.link.status === "cancelled"
            color: root.closed ? ThemePalette.secondary : ThemePalette.primary
        }
        Row {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                id: removeLabel
                objectName: "linkRemove"
                visible: root.removable && root.hovering
                anchors.verticalCenter: parent.verticalCenter
                text: "Remove"
                textFormat: Text.PlainText
                font: Tokens.font(12, Font.Normal)
                color: ThemePalette.secondary
                HoverHandler { id: removeButton; cursorShape: Qt.PointingHandCursor }
                MouseArea { anchors.fill: parent; onClicked: root.removeClicked() }
                PlainTip.visible: removeButton.hovered
                PlainTip.text: "Remove dependency"
            }
            AvatarView {
                objectName: "linkAvatar"
                visible: !root.compact && (root.link.assigneeName || "").length > 0
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                name: root.link.assigneeName || ""
                avatar: root.link.assigneeAvatar || ({})
                HoverHandler { id: avatarHover }
                PlainTip.visible: avatarHover.hovered
                PlainTip.text: root.link.assigneeName || ""
            }
        }
    }
}
