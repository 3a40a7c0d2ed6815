import QtQuick
import Didid

// A labelled field: the label in a 104-point column, the value beside it (children of the
// row), and an optional hairline above.
Column {
    id: root
    property string label
    property bool divider: false
    default property alias content: valueSlot.data

    TaskHairline { visible: root.divider; width: root.width }
    Item {
        width: root.width
        implicitHeight: Math.max(labelText.implicitHeight, valueSlot.childrenRect.height) + 18
        Text {
            id: labelText
            y: 9
            width: 104
            wrapMode: Text.Wrap
            text: root.label
            textFormat: Text.PlainText
            font: Tokens.font(12.5)
            color: ThemePalette.secondary
        }
        Item {
            id: valueSlot
            x: 120
            y: 9
            width: parent.width - 120
            height: childrenRect.height
        }
    }
}
