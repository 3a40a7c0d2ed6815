import QtQuick
import Didid

// A conversation without turns yet: the employee's face and what this conversation is for.
Column {
    id: root
    property string name
    property var avatar: ({})
    property string title
    property string explanation
    spacing: 12
    topPadding: 90

    AvatarView {
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.name
        avatar: root.avatar
        size: 52
        opacity: 0.9
    }
    Text {
        objectName: "emptyConversationTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.title
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: ThemePalette.primary
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(420, root.width)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.explanation
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: ThemePalette.secondary
    }
}
