import QtQuick
import Didid

// What every row of a settings group shares: a hairline above it unless it is the group's
// first shown row.
Item {
    id: root
    readonly property bool paneRow: true
    readonly property bool firstInGroup: {
        const kids = parent ? parent.children : []
        for (let i = 0; i < kids.length; ++i)
            if (kids[i].visible && kids[i].paneRow === true) return kids[i] === root
        return true
    }
    width: parent ? parent.width : implicitWidth
    Rectangle {
        visible: !root.firstInGroup
        width: parent.width
        height: 1
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
    }
}
