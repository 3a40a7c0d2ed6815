import QtQuick
import QtQuick.Layouts
import Didid

// A label with an optional caption on the left, its control at its natural size on the right.
PaneRowBase {
    id: root
    property string label
    property string caption
    default property alias control: end.data
    property alias detail: detailHolder.data
    implicitHeight: line.implicitHeight + 28

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 24
        Column {
            Layout.fillWidth: true
            spacing: 4
            Text {
                width: parent.width
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(13, Font.Medium)
                color: ThemePalette.primary
            }
            Text {
                visible: root.caption !== ""
                width: parent.width
                text: root.caption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
            }
            Item { id: detailHolder; width: parent.width; height: childrenRect.height; visible: children.length > 0 }
        }
        Row { id: end; spacing: 8 }
    }
}
