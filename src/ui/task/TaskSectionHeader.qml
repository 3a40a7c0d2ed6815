import QtQuick
import QtQuick.Layouts
import Didid

// A section's header: its name, an optional figure after it, and trailing content at the
// far end (children of the header go there).
Item {
    id: root
    property string title
    property string count
    default property alias trailing: trailingSlot.data

    implicitHeight: Math.max(22, trailingSlot.childrenRect.height)
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 6
        Text {
            Layout.alignment: Qt.AlignVCenter
            text: root.title
            textFormat: Text.PlainText
            font: Tokens.font(13, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            Layout.alignment: Qt.AlignVCenter
            visible: root.count !== ""
            text: root.count
            textFormat: Text.PlainText
            font: Tokens.font(12.5)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Item {
            id: trailingSlot
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
