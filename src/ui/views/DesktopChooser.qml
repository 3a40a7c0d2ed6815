import QtQuick
import Didid

// Answers the desktop service's file-chooser requests with the platform's dialogs. The
// dialogs are made at the first request, not with the window.
Item {
    id: chooser
    objectName: "desktopChooser"
    property var request: null

    Connections {
        target: Desktop
        function onChooserRequested(id, title, folders, multiple, startFolder, acceptLabel) {
            if (chooser.request) Desktop.answerChooser(chooser.request.id, [])
            chooser.request = { id: id, title: title, folders: folders, multiple: multiple,
                                start: startFolder, accept: acceptLabel }
            dialogs.active = true
            dialogs.item.show(chooser.request)
        }
    }

    function finish(urls) {
        const r = request
        request = null
        if (r) Desktop.answerChooser(r.id, urls)
    }

    Loader {
        id: dialogs
        active: false
        // By address: the dialogs module loads with the first request.
        source: Qt.resolvedUrl("DesktopChooserDialogs.qml")
        onLoaded: item.chosen.connect(chooser.finish)
    }
}
