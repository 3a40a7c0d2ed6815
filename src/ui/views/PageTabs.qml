import QtQuick
import Didid

// A row of PageTab children with one underline that slides to the selected tab.
Item {
    id: root
    default property alias tabs: row.data
    property alias spacing: row.spacing
    implicitWidth: row.implicitWidth
    implicitHeight: 40
    height: parent ? parent.height : 40

    readonly property Item current: {
        for (let i = 0; i < row.children.length; ++i)
            if (row.children[i].selected) return row.children[i]
        return null
    }

    Row {
        id: row
        height: parent.height
        spacing: 18
    }
    Rectangle {
        visible: root.current !== null
        y: root.height - 2
        height: 2
        radius: 1
        x: root.current ? root.current.x : 0
        width: root.current ? root.current.width : 0
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.85)
        Behavior on x { SpringMotion {} }
        Behavior on width { SpringMotion {} }
    }
}
