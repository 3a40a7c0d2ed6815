import QtQuick
import Didid

// The employee's actions menu: the five tabs under "View", then what can be done to the
// employee. The rows and what they do come from the page's model (a list model: a row is
// read when it is made or changes); this only draws them.
Item {
    id: root
    required property EmployeePageModel pageModel
    // 248 points, or wider when a title would not fit (the file manager's row is long).
    implicitWidth: Math.max(248, widestTitle + 12 + 20 + 18 + 10 + 8 + 32)
    implicitHeight: column.implicitHeight + 12
    // Measured when the menu is made and again when its rows change.
    property real widestTitle: pageModel.widestMenuTitle(titleMetrics.font)
    function measure() { widestTitle = pageModel.widestMenuTitle(titleMetrics.font) }
    Connections {
        target: root.pageModel
        function onMenuRowsChanged() { root.measure() }
    }
    FontMetrics {
        id: titleMetrics
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        onFontChanged: root.measure()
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
                id: rowLoader
                required property string kind
                required property string action
                required property string title
                required property string symbol
                required property string detail
                required property bool selected
                required property bool destructive
                required property int count
                required property string tab
                width: column.width
                sourceComponent: kind === "section" ? sectionRow : kind === "separator" ? separatorRow : itemRow
                Component {
                    id: sectionRow
                    Item {
                        implicitHeight: sectionText.implicitHeight + 10
                        Text {
                            id: sectionText
                            x: 10
                            y: 6
                            text: rowLoader.title.toUpperCase()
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
                        objectName: rowLoader.kind === "tab" ? "menuTab" + rowLoader.tab : "menuAction-" + rowLoader.action
                        symbol: rowLoader.symbol
                        title: rowLoader.title
                        detail: rowLoader.detail
                        selected: rowLoader.selected
                        destructive: rowLoader.destructive
                        count: rowLoader.count
                        onClicked: {
                            if (rowLoader.kind === "tab")
                                root.pageModel.pick(rowLoader.tab)
                            else
                                root.pageModel.runMenuAction(rowLoader.action)
                        }
                    }
                }
            }
        }
    }
}
