import QtQuick
import Didid

// Overlapping avatars of a group, at most `limit`, with "+n" for the rest; "No one yet"
// when empty.
Row {
    id: pile
    property var people: []
    property real size: 20
    property int limit: 3
    property color ring: ThemePalette.current.windowBackground
    spacing: -0.28 * size

    readonly property int faces: Math.min(people.length, Math.max(limit, 0))
    readonly property int extra: Math.max(people.length - Math.max(limit, 0), 0)

    Repeater {
        model: pile.people.slice(0, pile.faces)
        delegate: Item {
            required property var modelData
            width: pile.size
            height: pile.size
            AvatarView {
                anchors.fill: parent
                name: modelData.name
                avatar: modelData.avatar
                size: pile.size
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: pile.ring
            }
        }
    }
    Rectangle {
        visible: pile.extra > 0
        width: pile.size
        height: pile.size
        radius: width / 2
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
        border.width: 2
        border.color: pile.ring
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "+" + pile.extra
            font.family: Tokens.fontFamily
            font.pixelSize: 0.4 * pile.size
            font.weight: Font.DemiBold
            color: ThemePalette.secondary
        }
    }
    Text {
        visible: pile.people.length === 0
        text: "No one yet"
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
    }
}
