import QtQuick
import Didid

// The right-hand column: the inspector's handle and a card with the inspected file or
// browser, as wide as the preferred width allows in the room left.
Item {
    id: column
    required property PanelLayout layout

    width: handleWidth + layout.inspectorWidth + 8
    readonly property real handleWidth: 6

    ContentCard {
        objectName: "inspectorCard"
        x: column.handleWidth
        y: AppModel.sidebarVisible ? 8 : 40
        width: column.layout.inspectorWidth
        height: column.height - y - 8

        // A new item builds a new panel.
        Repeater {
            model: Shell.hasInspector ? [Shell.inspectorKind + ":" + Shell.inspectorValue] : []
            delegate: PagePlaceholder {
                width: column.layout.inspectorWidth
                height: column.height - 48
                pageType: "InspectorPanel"
                title: Shell.inspectorKind === "file" ? "File preview" : "Browser"
                heading: Shell.inspectorValue.split("/").pop()
                compact: false
            }
        }
    }
}
