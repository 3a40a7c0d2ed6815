import QtQuick
import QtQuick.Controls
import Didid

// A folder's items, folders first; a click opens the item in the preview's place, the
// context menu opens it elsewhere or copies its path.
ListView {
    id: root
    property var viewer
    signal openPath(string path)
    clip: true
    spacing: 1
    topMargin: 8
    bottomMargin: 8
    leftMargin: 8
    rightMargin: 8
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    delegate: HoverRow {
        id: row
        required property string path
        required property string name
        required property bool isDir
        required property string sizeText
        required property string symbol
        required property color tint
        objectName: "previewFolderRow-" + name
        width: root.width - 16
        height: 28
        Row {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 10
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                symbol: row.symbol
                size: 12
                font.weight: Font.DemiBold
                color: row.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28 - 10 - (size.visible ? size.width + 18 : 8)
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: ThemePalette.primary
            }
            Text {
                id: size
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.isDir
                text: row.sizeText
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
            }
        }
        TapHandler { onTapped: root.openPath(row.path) }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: {
                if (!row.menu) row.menu = menuComponent.createObject(row)
                row.menu.popup()
            }
        }
        // Made when it opens and gone when it closes: the list makes rows between frames,
        // and a menu in a row cleared half made stays counted as being made by its engine.
        property PlainMenu menu: null
        Component {
            id: menuComponent
            PlainMenu {
                id: menu
                onClosed: menu.destroy()
                PlainMenuItem { text: "Open in Default App"; onTriggered: root.viewer.openDefault(row.path) }
                PlainMenuItem { text: "Show in File Manager"; onTriggered: root.viewer.reveal(row.path) }
                PlainMenuItem { objectName: "previewRowCopyPath"; text: "Copy Path"; onTriggered: root.viewer.copyPath(row.path) }
            }
        }
    }
}
