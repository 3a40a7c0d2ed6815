import QtQuick
import Didid

// The picture of who acted on a task: the CEO, an employee (a former one by a glyph of
// their id) or the office itself (sparkles).
Item {
    id: root
    property string kind: "human"
    property string actorId
    property real size: 20
    implicitWidth: size
    implicitHeight: size

    AvatarView {
        visible: root.kind !== "system"
        anchors.fill: parent
        size: root.size
        readonly property var person: root.kind === "employee" && root.actorId !== "" ? Views.person(root.actorId) : null
        name: root.kind === "human" ? "You" : person ? person.shown : "Former employee"
        avatar: root.kind === "human" ? ({ "glyphSeed": "ceo" })
              : person && person.employee ? person
              : ({ "glyphSeed": root.actorId !== "" ? root.actorId : "former" })
    }
    Rectangle {
        visible: root.kind === "system"
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
        SymbolIcon {
            anchors.centerIn: parent
            symbol: "sparkles"
            size: root.size * 0.45
            color: ThemePalette.secondary
        }
    }
}
