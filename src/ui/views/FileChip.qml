import QtQuick
import QtQuick.Controls
import Didid

// The chip that stands for a file or folder: kind symbol and name; a click shows the file
// in the inspector; the context menu previews, opens, reveals or copies the path.
Item {
    id: root
    objectName: "fileChip"
    property string path
    property bool inline: false
    // Shows the remove button and is called by it.
    property var onRemove: null

    // Looked at off the window's thread whenever the chip is built or its path changes;
    // nothing watches the file. Until the answer, and when the disk did not answer in time,
    // the chip is drawn as a file that is there.
    readonly property var facts: Views.fileFacts(path, Views.pathsRevision)
    readonly property bool exists: facts.exists
    readonly property var kind: facts
    property bool hovering: hover.hovered
    // Made the first time it is asked for: a chip stands in every step that names a file,
    // and a menu made with each chip cost more than the chip.
    property PlainMenu menu: null
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    implicitWidth: row.implicitWidth + 2 * (inline ? 6 : 8)
    implicitHeight: inline ? 19 : 24
    opacity: exists ? 1 : 0.6

    Rectangle {
        anchors.fill: parent
        radius: root.inline ? 5 : 6
        color: root.tint(Views.chipFill(root.hovering))
        border.width: 1
        border.color: root.tint(0.12)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Item {
            visible: typeof root.onRemove === "function"
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "xmark"
                size: 9
                font.bold: true
                color: ThemePalette.secondary
            }
            TapHandler { onTapped: root.onRemove() }
            HoverHandler { id: removeHover }
            PlainTip.visible: removeHover.hovered
            PlainTip.text: "Remove"
            PlainTip.delay: 600
        }
        SymbolIcon {
            width: 14
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.kind.symbol
            size: root.inline ? 11 : 12
            font.weight: Font.DemiBold
            color: root.kind.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Views.chipName(root.path)
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: root.inline ? 12 : 13
            font.weight: Font.Medium
            color: ThemePalette.primary
        }
    }

    HoverHandler { id: hover; cursorShape: root.exists ? Qt.PointingHandCursor : Qt.ArrowCursor }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: Views.openChip(root.path)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (!root.menu) root.menu = menuComponent.createObject(root)
            root.menu.popup()
        }
    }
    PlainTip.visible: hover.hovered
    PlainTip.text: facts.unknown ? path + " (unknown)" : exists ? path : path + " (missing)"
    PlainTip.delay: 600

    Component {
        id: menuComponent
        PlainMenu {
            objectName: "fileChipMenu"
            PlainMenuItem { text: "Preview"; enabled: root.exists; onTriggered: Views.openChip(root.path) }
            PlainMenuItem { text: "Open in Default App"; enabled: root.exists; onTriggered: Views.openDefault(root.path) }
            PlainMenuItem { text: "Show in File Manager"; enabled: root.exists; onTriggered: Views.reveal(root.path) }
            PlainMenuSeparator {}
            PlainMenuItem { text: "Copy Path"; onTriggered: Views.copyPath(root.path) }
        }
    }
}
