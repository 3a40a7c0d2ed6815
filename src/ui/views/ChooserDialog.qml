import QtQuick
import QtQuick.Dialogs
import Didid

// A file or folder chooser: the desktop's own dialog where it has one, the window's own
// otherwise (Qt Quick's would take a folder's first subfolder for the folder shown, and one
// file for several). `accepted` hands the chosen file URLs.
Item {
    id: root
    // Takes no room where it is declared: the dialogs open above the window.
    visible: false
    property string title
    property bool folders: false
    property bool multiple: false
    property string acceptLabel: ""
    // A path; empty: the home folder.
    property string startFolder: ""
    readonly property bool opened: desktop.item ? desktop.item.visible : own.visible
    signal accepted(var urls)
    signal rejected
    // Closed, chosen or not, once the window has the keys again: where they go next is the caller's.
    signal finished

    function open() {
        const start = startFolder !== "" ? startFolder : Desktop.homeFolder()
        if (desktop.item) {
            desktop.item.title = title
            desktop.item.currentFolder = "file://" + start
            if (acceptLabel !== "") desktop.item.acceptLabel = acceptLabel
            if (!folders) desktop.item.fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
            desktop.item.open()
        } else {
            own.title = title
            own.foldersOnly = folders
            own.multiple = multiple
            own.acceptLabel = acceptLabel
            own.show(start)
        }
    }
    function reject() {
        if (desktop.item) desktop.item.reject()
        else if (own.visible) own.reject()
    }

    Loader {
        id: desktop
        active: Desktop.desktopDialogs
        sourceComponent: root.folders ? folderDialog : fileDialog
    }
    Component {
        id: fileDialog
        FileDialog {
            onAccepted: { root.accepted(selectedFiles); root.finished() }
            onRejected: { root.rejected(); root.finished() }
        }
    }
    Component {
        id: folderDialog
        FolderDialog {
            onAccepted: { root.accepted([selectedFolder]); root.finished() }
            onRejected: { root.rejected(); root.finished() }
        }
    }
    WindowChooser {
        id: own
        onChosen: (urls) => root.accepted(urls)
        onRejected: root.rejected()
        onClosed: root.finished()
    }
}
