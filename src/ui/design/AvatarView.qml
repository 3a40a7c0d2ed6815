import QtQuick
import Didid

// A person's round picture: the emoji on a faint disc; else the generated picture once
// it is there; else the initials on a faint disc.
Item {
    id: root
    property string name
    property var avatar: ({})
    property real size: 28
    property var spacePalette: ThemePalette.current
    readonly property string emoji: DesignMath.avatarEmoji(avatar)
    readonly property string initials: DesignMath.initials(name)
    width: size
    height: size

    GlyphSlot {
        id: slot
        active: root.emoji.length === 0
        style: "glyphs"
        seed: DesignMath.avatarSeed(root.name, root.avatar)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: root.emoji.length > 0 || slot.source.length === 0
        color: Qt.rgba(root.spacePalette.primary.r, root.spacePalette.primary.g, root.spacePalette.primary.b,
                       root.emoji.length > 0 ? 0.08 : 0.10)
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: root.emoji.length > 0
        text: root.emoji
        font.family: Tokens.emojiFamily
        font.pixelSize: Math.max(1, root.size * 0.55)
    }
    Text {
        textFormat: Text.PlainText
        objectName: "avatarInitials"
        anchors.centerIn: parent
        visible: root.emoji.length === 0 && slot.source.length === 0
        text: root.initials
        color: root.spacePalette.secondary
        font.family: Tokens.fontFamily
        font.pixelSize: DesignMath.initialsSize(root.size)
        font.weight: Font.Medium
    }
    // The provider hands the picture already cut to a circle.
    Image {
        anchors.fill: parent
        visible: status === Image.Ready
        source: root.emoji.length === 0 ? slot.source : ""
        smooth: true
        mipmap: true
        fillMode: Image.Stretch
    }
}
