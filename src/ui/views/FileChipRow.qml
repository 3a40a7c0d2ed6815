import QtQuick
import Didid

// A wrapping row of file chips, in the given order, with an optional remove action.
FlowRow {
    id: root
    property var paths: []
    // Called with a chip's path by its remove button; none: no remove buttons.
    property var onRemove: null
    spacing: 6

    Repeater {
        model: root.paths
        delegate: FileChip {
            required property string modelData
            path: modelData
            onRemove: typeof root.onRemove === "function" ? () => root.onRemove(modelData) : null
        }
    }
}
