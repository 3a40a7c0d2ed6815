import QtQuick
import Didid

// A person's avatar, optionally with the name; no id stands for the CEO.
Row {
    id: root
    property string employeeId
    property real size: 18
    property bool showName: true
    // Read again when the snapshot changes or a former employee's name arrives.
    readonly property var person: (Views.peopleRevision, Views.person(employeeId))

    spacing: 5
    AvatarView {
        anchors.verticalCenter: parent.verticalCenter
        name: root.person.name
        avatar: ({ emoji: root.person.emoji, symbol: root.person.symbol, hue: root.person.hue,
                   glyphSeed: root.person.glyphSeed })
        size: root.size
    }
    Text {
        objectName: "personName"
        visible: root.showName
        anchors.verticalCenter: parent.verticalCenter
        text: root.person.shown
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        color: ThemePalette.primary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
