import QtQuick
import QtQuick.Layouts
import Didid

// One kind's section of the memory page: its title and count, then its cards in as many
// columns of at least 340 points as fit, each card at the top of its cell.
Column {
    id: root
    required property var page
    property string sectionKind
    property string sectionTitle
    property int sectionCount
    objectName: "memorySection_" + sectionKind
    spacing: 6

    readonly property int columns: Math.max(1, Math.floor((width + 10) / (340 + 10)))
    readonly property real cellWidth: (width - 10 * (columns - 1)) / columns

    Row {
        leftPadding: 4
        spacing: 6
        Text {
            objectName: "memorySectionTitle"
            text: root.sectionTitle
            textFormat: Text.PlainText
            font: Tokens.font(12.5, Font.DemiBold)
            color: ThemePalette.secondary
        }
        Text {
            objectName: "memorySectionCount"
            text: root.sectionCount
            textFormat: Text.PlainText
            font: Tokens.font(12.5, Font.DemiBold)
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
        }
    }

    GridLayout {
        width: root.width
        columns: root.columns
        rowSpacing: 10
        columnSpacing: 10
        Repeater {
            model: root.page.cards(root.sectionKind)
            delegate: MemoryEntryCard {
                page: root.page
                Layout.preferredWidth: root.cellWidth
                Layout.maximumWidth: root.cellWidth
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            }
        }
    }
}
