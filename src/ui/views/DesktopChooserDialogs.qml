import QtQuick
import Didid

// The file and folder dialogs of the desktop service's chooser; a file of its own, loaded
// at the first request, so the dialogs module is not loaded with the window.
Item {
    id: root
    objectName: "desktopChooserDialogs"
    signal chosen(var urls)

    function show(r) {
        const dialog = r.folders ? folderDialog : fileDialog
        dialog.title = r.title
        dialog.multiple = r.multiple
        dialog.startFolder = r.start
        dialog.acceptLabel = r.accept
        dialog.open()
    }
    ChooserDialog {
        id: fileDialog
        objectName: "desktopFileDialog"
        onAccepted: (urls) => root.chosen(urls)
        onRejected: root.chosen([])
    }
    ChooserDialog {
        id: folderDialog
        objectName: "desktopFolderDialog"
        folders: true
        onAccepted: (urls) => root.chosen(urls)
        onRejected: root.chosen([])
    }
}
