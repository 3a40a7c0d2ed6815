import QtQuick
import QtQuick.Controls
import Didid

// One figure of the day: the big value over its caption, the whole padded rectangle a
// button with a faint fill while hovered.
AbstractButton {
    id: root
    property string value
    property string caption
    property string help
    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 9
    bottomPadding: 9
    Accessible.name: caption
    PlainTip.visible: hovered && help !== ""
    PlainTip.text: help
    PlainTip.delay: 600
    background: Rectangle {
        radius: 10
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, root.hovered ? 0.045 : 0)
        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
    }
    contentItem: Column {
        spacing: 3
        Text {
            objectName: "floorStatValue"
            width: parent.width
            height: 28
            text: root.value
            textFormat: Text.PlainText
            font: Tokens.font(22, Font.DemiBold)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(22 * 0.7)
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            color: ThemePalette.primary
        }
        Text {
            objectName: "floorStatCaption"
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            font: Tokens.font(12)
            elide: Text.ElideRight
            maximumLineCount: 1
            color: ThemePalette.secondary
        }
    }
}
