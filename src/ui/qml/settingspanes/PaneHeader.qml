import QtQuick
import QtQuick.Layouts
import Didid

// A settings pane's title line with an optional control at its end.
RowLayout {
    id: root
    property string title
    default property alias trailing: end.data
    width: parent ? parent.width : implicitWidth
    spacing: 16
    Text {
        text: root.title
        textFormat: Text.PlainText
        font: Qt.font({ family: Tokens.fontFamily, pixelSize: 24, weight: Font.DemiBold, letterSpacing: -0.3 })
        color: ThemePalette.primary
        Layout.fillWidth: true
        Layout.bottomMargin: 4
    }
    Row { id: end; spacing: 8 }
}
