import QtQuick
import QtQuick.Controls
import Didid

// One changed file: tick box, status letter, name and folder, line counts.
Item {
    id: root
    property string path
    property string letter
    property string help
    property string name
    property string directory
    property int additions: 0
    property int deletions: 0
    property bool showCounts: false
    property bool included: true
    property bool selected: false
    signal toggle()
    signal picked()
    signal menuAsked()

    implicitHeight: 30
    opacity: included ? 1 : 0.55

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.selected ? 0.08 : hover.hovered ? 0.04 : 0)
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.picked() }
    TapHandler { acceptedButtons: Qt.RightButton; onTapped: root.menuAsked() }

    Row {
        x: 8
        width: parent.width - 16
        height: parent.height
        spacing: 9
        GitCheckbox {
            objectName: "changeTick"
            anchors.verticalCenter: parent.verticalCenter
            state: root.included ? "on" : "off"
            onToggle: root.toggle()
        }
        Text {
            objectName: "changeLetter"
            width: 10
            anchors.verticalCenter: parent.verticalCenter
            text: root.letter
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Tokens.monoFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: GitTints.change(root.letter)
            PlainTip.visible: letterHover.hovered
            PlainTip.text: root.help
            HoverHandler { id: letterHover }
        }
        Text {
            id: nameText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 13 - 10 - 18 - counts.width - 20)
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Tokens.font(12.5, Font.Normal)
            color: ThemePalette.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.directory.length > 0
            width: Math.max(0, parent.width - 13 - 10 - nameText.width - counts.width - 9 * 4 - 4)
            text: root.directory
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            font: Tokens.font(11.5, Font.Normal)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
    }
    DiffCounts {
        id: counts
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showCounts
        additions: root.additions
        deletions: root.deletions
    }
}
