import QtQuick
import Didid

// The drop target behind a first-hires line: a person's id dropped here moves that person
// under the line's person (or the chief). Tinted while a drag hovers the line.
Rectangle {
    id: root
    property FirstHiresModel team
    property string key
    readonly property bool targeted: team !== null && team.dropTarget === key
    readonly property color primary: ThemePalette.primary

    anchors.fill: parent
    radius: 9
    color: Qt.rgba(primary.r, primary.g, primary.b, targeted ? 0.1 : 0)
    border.width: 1
    border.color: Qt.rgba(primary.r, primary.g, primary.b, targeted ? 0.3 : 0)
    Behavior on color { ColorAnimation { duration: Motion.enabled ? 120 : 0; easing.type: Easing.OutCubic } }
    Behavior on border.color { ColorAnimation { duration: Motion.enabled ? 120 : 0; easing.type: Easing.OutCubic } }

    DropArea {
        objectName: "rowDrop"
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: root.team.enterDrop(root.key)
        onExited: root.team.leaveDrop(root.key)
        onDropped: (drop) => {
            // Our own lines carry the id on the source; text from elsewhere arrives as text.
            const payload = drop.source && drop.source.dragHireId !== undefined ? drop.source.dragHireId
                          : (drop.hasText ? drop.text : "")
            const taken = root.team.dropOn(root.key, payload)
            // No leave follows a drop here, so the line lets go of the target itself.
            root.team.leaveDrop(root.key)
            if (taken) drop.accept()
            else drop.accepted = false
        }
    }
}
