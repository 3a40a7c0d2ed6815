import QtQuick
import QtQuick.Controls
import Didid

// One row of the employee's actions menu: icon, title (and a smaller detail line), an
// optional figure and a check mark on the current choice; red when destructive.
AbstractButton {
    id: root
    property string symbol
    property string title
    property string detail
    property bool selected: false
    property bool destructive: false
    // The figure at the row's end; 0 for none.
    property int count: 0
    readonly property color red: Qt.rgba(1, 0.23, 0.19, 1)
    implicitWidth: 236
    implicitHeight: Math.max(detail !== "" ? 38 : 30, row.implicitHeight)
    hoverEnabled: true
    Accessible.name: title

    background: Rectangle {
        radius: 8
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       root.hovered ? 0.08 : 0)
    }
    contentItem: Item {
        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Item {
                width: 18
                height: labels.height
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: root.symbol
                    size: 12
                    font.weight: Font.Medium
                    color: root.destructive ? Qt.rgba(root.red.r, root.red.g, root.red.b, 0.85) : ThemePalette.secondary
                }
            }
            Column {
                id: labels
                width: row.width - 18 - row.spacing - trailing.width - row.spacing
                spacing: 1
                Text {
                    objectName: "menuRowTitle"
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    font.weight: root.selected ? Font.DemiBold : Font.Normal
                    color: root.destructive ? Qt.rgba(root.red.r, root.red.g, root.red.b, 0.9) : ThemePalette.primary
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    visible: root.detail !== ""
                    text: root.detail
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                    elide: Text.ElideRight
                }
            }
            Row {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    objectName: "menuRowCount"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.count > 0
                    text: root.count
                    font.family: Tokens.monoFamily
                    font.pixelSize: Math.round(11.5)
                    font.weight: Font.Medium
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                }
                SymbolIcon {
                    objectName: "menuRowCheck"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.selected
                    symbol: "checkmark"
                    size: 10.5
                    font.weight: Font.Bold
                    color: ThemePalette.secondary
                }
            }
        }
    }
}
