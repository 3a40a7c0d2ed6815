import QtQuick
import Didid

// The titled card that frames each section of the profile: symbol, title, optional trailing
// control, the content, and an optional caption.
Item {
    id: root
    property string title
    property string symbol
    property string caption
    property alias trailing: trailingHolder.data
    default property alias content: contentHolder.data

    implicitHeight: stack.implicitHeight + 36
    implicitWidth: 330

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    }
    Column {
        id: stack
        x: 18; y: 18
        width: root.width - 36
        spacing: 14
        Item {
            width: parent.width
            height: Math.max(24, trailingHolder.childrenRect.height)
            Rectangle {
                id: badge
                width: 24; height: 24; radius: 7
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
                SymbolIcon { anchors.centerIn: parent; symbol: root.symbol; size: 11.5; color: ThemePalette.secondary }
            }
            Text {
                anchors.left: badge.right; anchors.leftMargin: 8
                anchors.right: trailingHolder.left; anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(14, Font.DemiBold)
                color: ThemePalette.primary
            }
            Item {
                id: trailingHolder
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width; height: childrenRect.height
            }
        }
        Item {
            id: contentHolder
            width: parent.width
            height: childrenRect.height
        }
        Text {
            visible: root.caption.length > 0
            width: parent.width
            text: root.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.font(11.5)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
    }
}
