import QtQuick
import Didid

// The four permission profiles as segments, with the chosen one's line under them. A click
// asks for that level (chosen); the caller stores it, and `profile` follows the store.
Column {
    id: root
    property string profile
    property bool editable: true
    // [{profile, name, description}] in the levels' order.
    property var levels: []
    signal chosen(string profile)

    spacing: 8
    readonly property var current: {
        for (const l of levels) if (l.profile === profile) return l
        return null
    }

    Rectangle {
        width: root.width
        height: 36
        radius: 10
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)
        Row {
            id: segments
            x: 3; y: 3
            width: parent.width - 6
            spacing: 4
            Repeater {
                model: root.levels
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool selected: modelData.profile === root.profile
                    objectName: "autonomy-" + modelData.profile
                    width: (segments.width - 12) / 4
                    height: 30
                    radius: 8
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   selected ? 0.10 : 0)
                    Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
                    Text {
                        anchors.centerIn: parent
                        text: modelData.name
                        textFormat: Text.PlainText
                        font: Tokens.font(12.5, parent.selected ? Font.DemiBold : Font.Medium)
                        color: parent.selected ? ThemePalette.primary : ThemePalette.secondary
                    }
                    TapHandler {
                        onTapped: if (root.editable) root.chosen(modelData.profile)
                    }
                }
            }
        }
    }
    Text {
        objectName: "autonomyDescription"
        width: root.width
        text: root.current ? root.current.description : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Tokens.font(12)
        color: ThemePalette.secondary
    }
}
