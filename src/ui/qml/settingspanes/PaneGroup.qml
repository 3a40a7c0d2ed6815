import QtQuick
import QtQuick.Layouts
import Didid

// A settings group: an optional title line (with its trailing control), rows set apart
// by hairlines, and an optional footer that wraps. No background of its own.
Column {
    id: root
    property string title
    property string footer
    default property alias rows: body.data
    property alias trailing: end.data
    width: parent ? parent.width : implicitWidth
    spacing: 0

    RowLayout {
        visible: root.title !== ""
        width: parent.width
        spacing: 12
        Text {
            text: root.title
            textFormat: Text.PlainText
            font: Tokens.font(15, Font.DemiBold)
            color: ThemePalette.primary
            Layout.fillWidth: true
            Layout.bottomMargin: 2
        }
        Row { id: end; spacing: 8 }
    }
    Column { id: body; width: parent.width }
    Text {
        visible: root.footer !== ""
        width: parent.width
        topPadding: 2
        text: root.footer
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Tokens.font(12)
        color: ThemePalette.secondary
    }
}
