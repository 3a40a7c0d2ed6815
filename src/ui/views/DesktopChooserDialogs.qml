import QtQuick
import QtQuick.Dialogs

// The platform's file and folder dialogs of the desktop service's chooser; a file of its own,
// loaded at the first request, so the dialogs module is not loaded with the window.
Item {
    id: root
    objectName: "desktopChooserDialogs"
    signal chosen(var urls)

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
        objectName: "desktopFileDialog"
        onAccepted: root.chosen(selectedFiles)
        onRejected: root.chosen([])
    }
    FolderDialog {
        id: folderDialog
        objectName: "desktopFolderDialog"
        onAccepted: root.chosen([selectedFolder])
        onRejected: root.chosen([])
    }
}
