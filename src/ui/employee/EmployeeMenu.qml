import QtQuick
import Didid

// The employee's actions menu: the five tabs under "View", then what can be done to the
// employee. The rows and what they do come from the page's model; this only draws them.
Item {
    id: root
    required property EmployeePageModel pageModel
    // 248 points, or wider when a title would not fit (the file manager's row is long).
    implicitWidth: Math.max(248, widestTitle + 12 + 20 + 18 + 10 + 8 + 32)
    implicitHeight: column.implicitHeight + 12
    readonly property real widestTitle: {
        let widest = 0
        for (const row of pageModel.menuRows)
            if (row.kind === "tab" || row.kind === "action")
                widest = Math.max(widest, titleMetrics.advanceWidth(row.title))
        return widest
    }
    FontMetrics {
        id: titleMetrics
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    // The shadow under the panel, drawn in a few widening layers.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: -(index + 1) * 3
            y: 12 - (index + 1) * 3 + 6
            width: root.width + 2 * (index + 1) * 3
            height: root.height + 2 * (index + 1) * 3 - 6
            radius: 14 + (index + 1) * 3
            color: Qt.rgba(0, 0, 0, 0.04)
        }
    }
    // Without a blur behind it, the window's own colour, nearly opaque, stands for the material:
    // at less, the page's text shows through and reads as part of the menu.
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                       ThemePalette.current.windowBackground.b, 0.97)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
    }
    // The panel takes its own clicks: they do not reach the page's hit area behind it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Column {
        id: column
        x: 6
        y: 6
        width: root.width - 12
        Repeater {
            model: root.pageModel.menuRows
            Loader {
                required property var modelData
                width: column.width
                sourceComponent: modelData.kind === "section" ? sectionRow
                               : modelData.kind === "separator" ? separatorRow : itemRow
                Component {
                    id: sectionRow
                    Item {
                        implicitHeight: sectionText.implicitHeight + 10
                        Text {
                            id: sectionText
                            x: 10
                            y: 6
                            text: modelData.title.toUpperCase()
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.7
                            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
                        }
                    }
                }
                Component {
                    id: separatorRow
                    Item {
                        implicitHeight: 11
                        Rectangle {
                            x: 8
                            y: 5
                            width: parent.width - 16
                            height: 1
                            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
                        }
                    }
                }
                Component {
                    id: itemRow
                    MenuRow {
                        objectName: modelData.kind === "tab" ? "menuTab" + modelData.tab : "menuAction-" + modelData.action
                        symbol: modelData.symbol
                        title: modelData.title
                        detail: modelData.detail
                        selected: modelData.selected
                        destructive: modelData.destructive
                        count: modelData.count
                        onClicked: {
                            if (modelData.kind === "tab")
                                root.pageModel.pick(modelData.tab)
                            else
                                root.pageModel.runMenuAction(modelData.action)
                        }
                    }
                }
            }
        }
    }
}
