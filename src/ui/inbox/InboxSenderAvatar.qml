import QtQuick
import Didid

// Who raised an inbox item: the employee's avatar, or for the office itself the monogram of
// "Didid" on a faint disc. The avatar map of someone no longer in the workspace carries a
// hue of its own id.
Item {
    id: root
    property bool office: false
    property string name
    property var avatar: ({})
    property real size: 26
    width: size
    height: size

    AvatarView {
        visible: !root.office
        name: root.name
        avatar: root.avatar
        size: root.size
    }
    Rectangle {
        visible: root.office
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
        Text {
            objectName: "inboxOfficeMonogram"
            anchors.centerIn: parent
            text: "D"
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: Math.max(1, root.size * 0.42)
            font.weight: Font.DemiBold
            color: ThemePalette.secondary
        }
    }
}
