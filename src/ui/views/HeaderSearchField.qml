import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The header's search field: Escape empties it and leaves it; the clear button empties it
// and keeps the focus as it was.
Rectangle {
    id: root
    property string prompt: "Search"
    property string text
    property real minWidth: 140
    property real idealWidth: 220
    readonly property bool focused: field.activeFocus
    readonly property bool hovering: hover.hovered

    implicitWidth: idealWidth
    implicitHeight: 28
    Layout.minimumWidth: minWidth
    Layout.preferredWidth: idealWidth
    Layout.maximumWidth: idealWidth
    radius: 8
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, Views.searchFill(focused, hovering))
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, Views.searchBorder(focused))
    Behavior on color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }
    Behavior on border.color { ColorAnimation { duration: Motion.quick.duration; easing: Motion.quick.easing } }

    HoverHandler { id: hover; cursorShape: Qt.IBeamCursor }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        spacing: 6
        SymbolIcon {
            id: glass
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            size: 12
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
        }
        PlainTextField {
            id: field
            objectName: "headerSearchField"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - glass.width - 6 - (clear.visible ? clear.width + 6 : 0)
            background: null
            padding: 0
            text: root.text
            onTextEdited: root.text = text
            placeholderText: root.prompt
            placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
            color: ThemePalette.primary
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            selectByMouse: true
            Keys.onEscapePressed: {
                root.text = ""
                field.focus = false
            }
        }
        SymbolIcon {
            id: clear
            objectName: "clear"
            visible: root.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark.circle.fill"
            size: 12
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
            TapHandler { onTapped: root.text = "" }
            HoverHandler { id: clearHover; cursorShape: Qt.ArrowCursor }
            PlainTip.visible: clearHover.hovered
            PlainTip.text: "Clear search"
            PlainTip.delay: 600
        }
    }
}
