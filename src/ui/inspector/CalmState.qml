import QtQuick
import Didid

// What a preview shows instead of content: a large symbol, a title, an optional message
// and, with a path, a button that opens it in its default application.
Item {
    id: root
    property string symbol
    property string title
    property string message
    property string path

    Column {
        anchors.centerIn: parent
        width: Math.max(0, root.width - 60)
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: root.symbol
            size: 30
            font.weight: Font.Light
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
        Text {
            objectName: "calmTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(13.5)
            font.weight: Font.DemiBold
            color: ThemePalette.primary
        }
        Text {
            objectName: "calmMessage"
            visible: root.message !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideMiddle
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
        }
        Item {
            visible: root.path !== ""
            width: parent.width
            height: openButton.height + 6
            SoftButton {
                id: openButton
                objectName: "calmOpen"
                y: 6
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Open in Default App"
                onClicked: Views.openDefault(root.path)
            }
        }
    }
}
