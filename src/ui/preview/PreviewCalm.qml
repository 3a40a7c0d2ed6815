import QtQuick
import Didid

// The quiet state a preview shows instead of content: a large symbol, a title, an
// optional message and, with a path, a button that opens it in its default application.
Item {
    id: root
    property string symbol
    property string title
    property string message
    property string path
    signal openDefault(string path)

    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 320)
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: root.symbol
            size: 30
            font.weight: Font.Light
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
        }
        Text {
            objectName: "previewCalmTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: ThemePalette.primary
        }
        Text {
            objectName: "previewCalmMessage"
            visible: root.message.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideMiddle
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: ThemePalette.secondary
        }
        SoftButton {
            objectName: "previewOpenDefault"
            visible: root.path.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Open in Default App"
            onClicked: root.openDefault(root.path)
        }
    }
}
