import QtQuick
import Didid

// A web page rendered from the file itself, in a view that may load nothing else; where
// no web engine can be had, the quiet state offers the default application.
Item {
    id: root
    property var viewer
    signal openDefault(string path)

    PreviewWebHost {
        id: host
        objectName: "previewWeb"
        anchors.fill: parent
        url: root.viewer ? root.viewer.fileUrl : ""
        version: root.viewer ? root.viewer.version : -1
    }
    PreviewCalm {
        anchors.fill: parent
        visible: !host.available
        symbol: root.viewer ? root.viewer.iconSymbol : ""
        title: "No preview for this file"
        path: root.viewer ? root.viewer.path : ""
        onOpenDefault: function(path) { root.openDefault(path) }
    }
}
