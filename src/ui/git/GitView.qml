import QtQuick
import QtQuick.Controls
import Didid

// The git page: the header with its toolbar and tabs, the states before a repository
// shows, the worktree switcher and the selected tab's pane beside the detail, the
// banner and the discard confirmation. The state lives in GitPageModel.
Item {
    id: page
    objectName: "page"
    readonly property string pageType: "GitView"
    readonly property string heading: "Git"
    readonly property alias model: gitPage

    GitPageModel { id: gitPage }

    Column {
        anchors.fill: parent

        PageHeader {
            id: header
            width: parent.width
            title: "Git"
            subtitle: gitPage.subtitle
            divider: true
            actions: Component {
                Item {
                    property int density: 0
                    implicitWidth: gitPage.activeReady ? toolbar.implicitWidth : 0
                    implicitHeight: 28
                    GitToolbar {
                        id: toolbar
                        objectName: "gitToolbar"
                        visible: gitPage.activeReady
                        page: gitPage
                    }
                }
            }
            Item {
                visible: gitPage.activeReady
                height: visible ? 40 : 0
                width: header.width - 56
                x: 28
                PageTabs {
                    spacing: 12
                    Repeater {
                        model: gitPage.tabs
                        PageTab {
                            required property string modelData
                            objectName: "tab_" + modelData
                            text: modelData
                            count: modelData === "Changes" && gitPage.active ? gitPage.active.changeCount : 0
                            selected: gitPage.tab === modelData
                            onClicked: gitPage.tab = modelData
                        }
                    }
                }
            }
        }

        Item {
            id: body
            width: parent.width
            height: parent.height - header.height

            GitPlaceholder {
                objectName: "noFolder"
                anchors.fill: parent
                visible: gitPage.content === "noFolder"
                text: "This project has no folder. Projects that live in a folder on your computer show their changes, agents' worktrees and history here."
            }
            NotARepository {
                objectName: "notARepository"
                anchors.fill: parent
                visible: gitPage.content === "notRepo"
                repo: gitPage.main
            }
            GitPlaceholder {
                objectName: "unreadable"
                anchors.fill: parent
                visible: gitPage.content === "unreadable"
                text: gitPage.main ? gitPage.main.readError : ""
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: gitPage.content === "looking"
                running: visible
                width: 24
                height: 24
            }

            // The list beside the detail, or above it on a page too narrow for both (the
            // detail needs some 360 points for a commit's author, date and hash).
            Item {
                id: working
                objectName: "workingArea"
                readonly property bool stacked: width < 340 + 1 + 360
                anchors.fill: parent
                visible: gitPage.content === "repo"

                Column {
                    id: left
                    width: working.stacked ? working.width : 340
                    // Stacked, the list keeps room for its worktrees, some changes and the
                    // commit box, and the detail below keeps at least 120 points.
                    height: working.stacked
                            ? Math.round(Math.max(240, Math.min(working.height - 120,
                                                                Math.max(switcher.height + 1 + 300, working.height * 0.45))))
                            : working.height
                    WorktreeSwitcher {
                        id: switcher
                        objectName: "worktreeSwitcher"
                        width: parent.width
                        page: gitPage
                    }
                    Rectangle { width: parent.width; height: 1; color: GitTints.ink(0.07) }
                    Item {
                        width: parent.width
                        height: left.height - switcher.height - 1
                        clip: true
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: !gitPage.activeReady
                            running: visible
                            width: 24
                            height: 24
                        }
                        ChangesPane {
                            objectName: "changesPane"
                            anchors.fill: parent
                            visible: gitPage.activeReady && gitPage.tab === "Changes"
                            page: gitPage
                        }
                        HistoryPane {
                            objectName: "historyPane"
                            anchors.fill: parent
                            visible: gitPage.activeReady && gitPage.tab === "History"
                            page: gitPage
                        }
                        ReviewPane {
                            objectName: "reviewPane"
                            anchors.fill: parent
                            visible: gitPage.activeReady && gitPage.tab === "Review"
                            page: gitPage
                        }
                    }
                }
                Rectangle {
                    id: split
                    x: working.stacked ? 0 : left.width
                    y: working.stacked ? left.height : 0
                    width: working.stacked ? working.width : 1
                    height: working.stacked ? 1 : working.height
                    color: GitTints.ink(0.07)
                }
                GitDetail {
                    objectName: "gitDetail"
                    x: working.stacked ? 0 : split.x + 1
                    y: working.stacked ? split.y + 1 : 0
                    width: working.width - x
                    height: working.height - y
                    page: gitPage
                }
            }
        }
    }

    // No remote registered yet: origin's URL is shown, and reached only once the CEO confirms it.
    Rectangle {
        id: remoteConfirm
        objectName: "remoteConfirm"
        readonly property string url: gitPage.activeReady && gitPage.active ? gitPage.active.remoteToConfirm : ""
        visible: url.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: banner.top
        anchors.bottomMargin: banner.height > 0 ? 8 : 0
        width: Math.min(620, parent.width - 32)
        height: visible ? confirmRow.implicitHeight + 20 : 0
        radius: 10
        color: ThemePalette.current.cardFill
        border.width: 1
        border.color: GitTints.ink(0.1)
        Item {
            id: confirmRow
            x: 14
            y: 10
            width: parent.width - 24
            implicitHeight: Math.max(confirmText.implicitHeight, confirmButton.implicitHeight)
            PlainLabel {
                id: confirmText
                objectName: "remoteConfirmText"
                width: parent.width - confirmButton.width - 12
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: "origin is " + remoteConfirm.url + ". Fetch, pull and push reach only a remote you confirm."
            }
            PlainButton {
                id: confirmButton
                objectName: "confirmRemote"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Confirm remote"
                onClicked: gitPage.active.confirmRemote()
            }
        }
    }

    GitBanner {
        id: banner
        objectName: "gitBanner"
        repo: gitPage.active
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: implicitWidth
        height: implicitHeight
    }

    Connections {
        target: gitPage
        function onDiscardTitleChanged() {
            if (gitPage.discardTitle.length > 0) discardDialog.open()
            else discardDialog.close()
        }
    }
    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: gitPage.discardTitle
        header: DialogTitle { text: gitPage.discardTitle }
        onRejected: gitPage.cancelDiscard()
        onClosed: if (gitPage.discardTitle.length > 0) gitPage.cancelDiscard()
        PlainLabel {
            width: 380
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "This can't be undone from Didid. New files are deleted; edited files go back to the last commit."
        }
        footer: DialogButtonBox {
            PlainButton { objectName: "discardCancel"; text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            PlainButton {
                objectName: "discardConfirm"
                text: "Discard"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: gitPage.confirmDiscard()
            }
        }
    }
}
