import QtQuick
import QtQuick.Controls
import Didid

// A turn's wake as one quiet line: the first message's sender and subject and how many more
// there are; a click opens one row per message and answer. Shown only when the text lists
// any. Every text is plain: it comes from agents and the office.
Column {
    id: root
    // The text of the turn's opener or of a message from the CEO.
    property string text
    property bool expanded: false
    // Shown for another turn (a row made once and used again): folded, as a new row.
    function reset() { expanded = false }
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                               ThemePalette.primary.b, 0.45)

    spacing: 6
    visible: wake.shown

    WakeLineModel {
        id: wake
        text: root.text
    }

    AbstractButton {
        objectName: "wakeLineHeader"
        width: Math.min(implicitWidth, root.width > 0 ? root.width : implicitWidth)
        implicitWidth: header.implicitWidth
        implicitHeight: header.implicitHeight
        onClicked: root.expanded = !root.expanded
        contentItem: Row {
            id: header
            spacing: 4
            Text {
                objectName: "wakeLineTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: root.width > 0 ? Math.min(implicitWidth, root.width - chevron.width - 4) : implicitWidth
                text: wake.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 12
                color: root.tertiary
            }
            SymbolIcon {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 8
                font.weight: Font.DemiBold
                color: root.tertiary
                rotation: root.expanded ? 90 : 0
                Behavior on rotation { SpringMotion {} }
            }
        }
    }

    Item {
        objectName: "wakeLineRows"
        visible: root.expanded
        implicitWidth: rows.x + rows.implicitWidth
        implicitHeight: rows.implicitHeight
        width: root.width > 0 ? root.width : implicitWidth
        height: implicitHeight

        Rectangle {
            width: 1
            height: parent.height
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
        }
        Column {
            id: rows
            x: 10
            width: parent.width - x
            spacing: 4
            Repeater {
                model: wake.rows
                TextEdit {
                    width: rows.width
                    text: modelData
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 12
                    color: ThemePalette.secondary
                }
            }
        }
    }
}
