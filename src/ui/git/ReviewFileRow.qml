import QtQuick
import Didid

// One file of a review: change letter, name and folder, line counts.
Item {
    id: root
    property string letter
    property string name
    property string directory
    property int additions: 0
    property int deletions: 0
    property bool binary: false
    property bool selected: false
    signal picked()
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: GitTints.ink(root.selected ? 0.08 : hover.hovered ? 0.04 : 0)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.picked() }
    Row {
        x: 8
        height: parent.height
        width: parent.width - 16 - counts.width
        spacing: 9
        Text {
            width: 10
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.letter
            textFormat: Text.PlainText
            font.family: Tokens.monoFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: GitTints.change(root.letter)
        }
        Text {
            id: nameText
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            width: Math.min(implicitWidth, parent.width - 19)
            font: Tokens.font(12.5, Font.Normal)
            color: ThemePalette.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.directory.length > 0
            width: Math.max(0, parent.width - 19 - nameText.width - 15)
            text: root.directory
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            font: Tokens.font(11.5, Font.Normal)
            color: GitTints.tertiary
        }
    }
    DiffCounts {
        id: counts
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.binary
        additions: root.additions
        deletions: root.deletions
    }
}
