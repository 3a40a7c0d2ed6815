import QtQuick
import Didid

// The right-hand column: the inspector's resize handle and a card with the inspected file
// or browser, as wide as the preferred width allows in the room left.
Item {
    id: column
    required property PanelLayout layout

    width: handleWidth + layout.inspectorWidth + 8
    readonly property real handleWidth: 6
    // Where the card starts, as the content card does.
    property real cardTop: 8

    // Eight points wide over the six-point gap before the card.
    Loader {
        active: Shell.hasInspector
        x: -1
        height: column.height
        sourceComponent: InspectorResizer {
            layout: column.layout
            height: column.height
        }
    }

    ContentCard {
        objectName: "inspectorCard"
        x: column.handleWidth
        y: column.cardTop
        width: column.layout.inspectorWidth
        height: column.height - y - 8

        // A new item builds a new panel; the same item keeps it.
        Repeater {
            model: Shell.hasInspector ? [{kind: Shell.inspectorKind, value: Shell.inspectorValue}] : []
            delegate: InspectorView {
                required property var modelData
                width: column.layout.inspectorWidth
                height: column.height - column.cardTop - 8
                kind: modelData.kind
                value: modelData.value
            }
        }
    }
}
