import QtQuick
import Didid

// The emphasised action of a block: the label reads as cut out of a primary-colour fill.
Item {
    id: root
    property string text
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 28
    activeFocusOnTab: enabled

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, tap.pressed ? 0.7 : 0.88)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Tokens.font(12.5, Font.DemiBold)
        color: ThemePalette.current.windowBackground
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    ButtonTap { id: tap; enabled: root.enabled; onTapped: root.clicked() }
    Keys.onSpacePressed: root.clicked()
    Keys.onReturnPressed: root.clicked()
}
