import QtQuick
import Didid

// The box behind one department's subtree: a faint rounded fill and border, the name in
// small capitals along its top edge. Takes no pointer events.
Rectangle {
    id: root
    property string name
    readonly property color primary: ThemePalette.primary
    radius: 14
    color: Qt.rgba(primary.r, primary.g, primary.b, 0.022)
    border.width: 1
    border.color: Qt.rgba(primary.r, primary.g, primary.b, 0.06)

    Text {
        objectName: "orgGroupName"
        x: 13
        width: Math.max(0, parent.width - 26)
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: root.name.toUpperCase()
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Tokens.fontFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.7
        color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.45)
    }
}
