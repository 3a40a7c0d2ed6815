import QtQuick
import Didid

// The heading of a Floor section: the title, and a count after it when one is given
// (0 included).
Row {
    id: root
    property string title
    // null: no count.
    property var count: null
    spacing: 6

    Text {
        id: titleText
        text: root.title
        textFormat: Text.PlainText
        font: Tokens.font(14, Font.DemiBold)
        color: ThemePalette.primary
    }
    Text {
        objectName: "floorSectionCount"
        visible: root.count !== null && root.count !== undefined
        anchors.baseline: titleText.baseline
        text: visible ? String(root.count) : ""
        textFormat: Text.PlainText
        font: Tokens.font(13)
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    }
}
