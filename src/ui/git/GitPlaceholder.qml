import QtQuick
import Didid

// One centred, secondary text filling an empty area of the git page.
Item {
    id: root
    property string text
    Text {
        anchors.fill: parent
        anchors.margins: 24
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Tokens.font(13, Font.Normal)
        color: ThemePalette.secondary
    }
}
