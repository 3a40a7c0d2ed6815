import QtQuick
import QtQuick.Dialogs
import Didid

// Answers the desktop service's file-chooser requests with the platform's dialogs. The
// dialogs are made at the first request, not with the window.
Item {
    id: chooser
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
        sourceComponent: Item {
            function show(r) {
                if (r.folders) {
                    folderDialog.title = r.title
                    folderDialog.currentFolder = "file://" + r.start
                    if (r.accept !== "") folderDialog.acceptLabel = r.accept
                    folderDialog.open()
                } else {
                    fileDialog.title = r.title
                    fileDialog.fileMode = r.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
                    fileDialog.currentFolder = "file://" + r.start
                    if (r.accept !== "") fileDialog.acceptLabel = r.accept
                    fileDialog.open()
                }
            }
            FileDialog {
                id: fileDialog
                onAccepted: chooser.finish(selectedFiles)
                onRejected: chooser.finish([])
            }
            FolderDialog {
                id: folderDialog
                onAccepted: chooser.finish([selectedFolder])
                onRejected: chooser.finish([])
            }
        }
    }
}
