import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The window's own file and folder chooser, where the desktop has no dialog of its own.
// Nothing is selected until the CEO selects it: accepting a folder chooser then takes the
// folder shown, an empty one too. The list has the keys when it opens: arrows select, Return
// opens a folder (or picks a file), Backspace goes up, Space adds a file where several are
// asked for; Tab reaches the path field and the buttons.
Dialog {
    id: root
    property bool foldersOnly: true
    property bool multiple: false
    property string acceptLabel: ""
    // What the last accept took, as file URLs.
    property var chosenUrls: []
    signal chosen(var urls)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    implicitWidth: 560
    implicitHeight: 440
    header: DialogTitle { text: root.title }

    // Opens on `folder` (a path).
    function show(folder) {
        browser.foldersOnly = root.foldersOnly
        browser.multiple = root.multiple
        chosenUrls = []
        browser.clearSelection()
        list.cursor = -1
        browser.open(folder)
        open()
    }
    function take(paths) {
        const urls = []
        for (const p of paths) urls.push("file://" + p)
        chosenUrls = urls
        accept()
        chosen(urls)
    }
    function acceptShown() {
        if (browser.canAccept) take(browser.choice())
    }

    onOpened: list.forceActiveFocus()

    ChooserBrowser {
        id: browser
        onPicked: (paths) => root.take(paths)
        // The field follows the folder shown, also after the CEO typed in it.
        onFolderChanged: {
            list.cursor = -1
            pathField.text = folder
            // A typed path that led to a folder gives the list the keys: Return then accepts it.
            if (pathField.activeFocus) list.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            PlainButton {
                objectName: "chooserUp"
                text: "Up"
                enabled: browser.folder !== "/"
                onClicked: browser.up()
            }
            PlainTextField {
                id: pathField
                objectName: "chooserPath"
                Layout.fillWidth: true
                placeholderText: "Type a path"
                KeyNavigation.tab: list
                onAccepted: browser.go(text)
            }
        }
        PlainLabel {
            objectName: "chooserProblem"
            Layout.fillWidth: true
            visible: browser.problem !== ""
            text: browser.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemePalette.secondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
            radius: 6
            border.width: list.activeFocus ? 2 : 1
            border.color: list.activeFocus ? Tokens.indigo
                                           : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
            ListView {
                id: list
                objectName: "chooserList"
                anchors.fill: parent
                anchors.margins: 2
                clip: true
                focus: true
                // The row the keys are on: none until the CEO moves (the view's own current
                // row would be the first, and taken for the choice).
                property int cursor: -1
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                model: browser.entries
                activeFocusOnTab: true
                KeyNavigation.tab: cancelButton
                KeyNavigation.backtab: pathField

                function move(by) {
                    if (count === 0) return
                    cursor = Math.max(0, Math.min(count - 1, cursor < 0 ? (by > 0 ? 0 : count - 1) : cursor + by))
                    positionViewAtIndex(cursor, ListView.Contain)
                    browser.select(cursor)
                }
                Keys.onUpPressed: move(-1)
                Keys.onDownPressed: move(1)
                Keys.onSpacePressed: if (cursor >= 0) browser.select(cursor, true)
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        if (cursor >= 0) browser.activate(cursor)
                        else root.acceptShown()
                    } else if (event.key === Qt.Key_Backspace) {
                        event.accepted = true
                        browser.up()
                    }
                }

                delegate: Rectangle {
                    id: row
                    objectName: "chooserEntry_" + modelData.name
                    required property var modelData
                    required property int index
                    readonly property bool selected: browser.selection.indexOf(index) >= 0
                    width: ListView.view.width
                    height: 26
                    radius: 4
                    color: selected ? Qt.rgba(Tokens.indigo.r, Tokens.indigo.g, Tokens.indigo.b, 0.22)
                                    : (row.index === list.cursor && list.activeFocus
                                       ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
                                       : "transparent")
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        width: parent.width - 16
                        text: row.modelData.folder ? row.modelData.name + "/" : row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        opacity: !root.foldersOnly && row.modelData.folder ? 0.8 : 1
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: (mouse) => {
                            list.cursor = row.index
                            list.forceActiveFocus()
                            browser.select(row.index, (mouse.modifiers & Qt.ControlModifier) !== 0)
                        }
                        onDoubleClicked: browser.activate(row.index)
                    }
                }
                PlainLabel {
                    anchors.centerIn: parent
                    visible: list.count === 0 && !browser.loading && browser.problem === ""
                    text: root.foldersOnly ? "No folders in here" : "Nothing in here"
                    textFormat: Text.PlainText
                    opacity: 0.6
                }
            }
        }
    }

    footer: DialogButtonBox {
        PlainButton {
            id: cancelButton
            objectName: "chooserCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            KeyNavigation.tab: acceptButton
        }
        PlainButton {
            id: acceptButton
            objectName: "chooserAccept"
            text: root.acceptLabel !== "" ? root.acceptLabel : (root.foldersOnly ? "Choose" : "Open")
            enabled: browser.canAccept
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            KeyNavigation.tab: pathField
            onClicked: root.acceptShown()
        }
    }
}
