import QtQuick
import QtQuick.Controls
import Didid

// The workspace's logins as chips; a click asks for `selection` with the login's id added
// or taken away. The host owns the selection: the chips show what it holds, so a grant
// that never lands never shows.
Flow {
    id: root
    objectName: "loginChooser"
    property var selection: []
    signal changed(var selection)
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    spacing: 6

    VaultLoginsModel { id: logins }

    Repeater {
        model: logins.logins
        delegate: Rectangle {
            id: chip
            required property var modelData
            readonly property bool on: root.selection.indexOf(modelData.id) >= 0
            objectName: "loginChip_" + modelData.name
            width: chipRow.implicitWidth + 5 + 9
            height: 26
            radius: height / 2
            color: root.tint(on ? 0.13 : 0.045)
            border.width: 1
            border.color: root.tint(on ? 0.22 : 0.08)
            opacity: 1
            Row {
                id: chipRow
                x: 5
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SiteIcon { anchors.verticalCenter: parent.verticalCenter; site: chip.modelData.site; size: 16 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.modelData.name
                    textFormat: Text.PlainText
                    font: Tokens.font(12, Font.Medium)
                    color: chip.on ? ThemePalette.primary : root.tint(0.7)
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: chip.on
                    symbol: "checkmark"
                    size: 9
                    color: ThemePalette.primary
                }
            }
            HoverHandler { id: chipHover; cursorShape: Qt.PointingHandCursor }
            TapHandler {
                onTapped: root.changed(logins.toggled(root.selection, chip.modelData.id))
            }
            PlainTip.visible: chipHover.hovered && chip.modelData.sitesText !== ""
            PlainTip.text: chip.modelData.sitesText
            PlainTip.delay: 600
        }
    }
}
