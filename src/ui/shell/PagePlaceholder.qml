import QtQuick
import Didid

// A page that a later version builds: it names the page (and whom or what it is about).
Item {
    id: page
    objectName: "page"
    property string pageType
    property string title
    property string heading
    property bool compact: false

    Column {
        x: 28
        y: 24
        width: parent.width - 56
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: page.heading
            font: Tokens.cardTitle
            color: ThemePalette.primary
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: page.heading !== page.title
            text: page.title
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            color: ThemePalette.secondary
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: parent.width - 56
        text: page.title + (page.compact ? "" : " comes in a later version.")
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.3)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
