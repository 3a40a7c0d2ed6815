import QtQuick
import Didid

// The inspector's panel for one item: a file or folder preview, an employee's live
// browser, or the closed-browser state while that employee has no browser open.
Item {
    id: root
    objectName: "inspectorView"
    // "file" or "browser", and the path or employee id.
    required property string kind
    required property string value

    readonly property QtObject session: kind === "browser" ? (Inspector.revision, Inspector.session(value)) : null

    Loader {
        anchors.fill: parent
        active: root.kind === "file"
        sourceComponent: Item {
            readonly property url previewSource: Inspector.viewSource("preview/FilePreview.qml")
            Loader {
                id: preview
                anchors.fill: parent
                active: parent.previewSource.toString() !== ""
                Component.onCompleted: if (active) setSource(parent.previewSource, {path: root.value})
                Connections {
                    target: preview.item
                    ignoreUnknownSignals: true
                    function onOpenPath(path) { Inspector.openFile(path) }
                    function onCloseRequested() { AppModel.closeInspector() }
                }
            }
            // Without the previews in the build: the file's name and a way to open it.
            Column {
                anchors.fill: parent
                visible: !preview.active
                InspectorHeader {
                    width: parent.width
                    symbol: "doc"
                    title: root.value.split("/").filter(p => p !== "").pop() || root.value
                    subtitle: root.value
                }
                InspectorDivider { width: parent.width }
                CalmState {
                    width: parent.width
                    height: parent.height - 53
                    symbol: "doc"
                    title: "No preview for this file"
                    path: root.value
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.kind === "browser" && root.session !== null
        sourceComponent: BrowserPane {
            session: root.session
            floating: false
        }
    }

    Column {
        objectName: "browserClosed"
        anchors.fill: parent
        visible: root.kind === "browser" && root.session === null
        InspectorHeader {
            width: parent.width
            symbol: "safari"
            title: "Browser"
            subtitle: "Closed"
        }
        InspectorDivider { width: parent.width }
        EmptyState {
            width: parent.width
            height: parent.height - 53
            symbol: "safari"
            title: "This browser was closed"
            message: "It opens again the next time the agent browses the web."
        }
    }
}
