import QtQuick
import QtQuick.Controls
import Didid

// The inspector's header row, 52 high: a leading mark, the title over an optional subtitle
// (both shortened in the middle, so a path keeps its root and its end; the subtitle a button
// when `subtitleClickable`), the caller's controls and the close button.
Item {
    id: root
    property string title
    property string subtitle
    property string subtitleHelp
    property bool subtitleClickable: false
    property bool closes: true
    property real leadingInset: 0
    // The leading mark: a symbol by default, or any item put in `leading`.
    property string symbol
    default property alias actions: actionRow.data
    property alias leading: leadingBox.data
    signal subtitleClicked
    implicitHeight: 52

    Item {
        id: leadingBox
        x: 16 + root.leadingInset
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        SymbolIcon {
            anchors.centerIn: parent
            visible: root.symbol !== ""
            symbol: root.symbol
            size: 13
            font.weight: Font.Medium
            color: ThemePalette.secondary
        }
    }

    Column {
        id: texts
        anchors.left: leadingBox.right
        anchors.leftMargin: 10
        anchors.right: trailing.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "inspectorTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: ThemePalette.primary
        }
        Text {
            id: subtitleText
            objectName: "inspectorSubtitle"
            visible: root.subtitle !== ""
            width: Math.min(parent.width, implicitWidth)
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: ThemePalette.secondary
            HoverHandler {
                id: subtitleHover
                enabled: root.subtitleClickable
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                enabled: root.subtitleClickable
                onTapped: root.subtitleClicked()
            }
            PlainTip.visible: root.subtitleClickable && subtitleHover.hovered
            PlainTip.delay: 600
            PlainTip.text: root.subtitleHelp !== "" ? root.subtitleHelp : root.subtitle
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            id: actionRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
        }
        InspectorIconButton {
            objectName: "inspectorClose"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.closes
            symbol: "xmark"
            help: "Close (Esc)"
            onClicked: AppModel.closeInspector()
        }
    }
}
