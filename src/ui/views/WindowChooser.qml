import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Didid

// The window's own file and folder chooser, where the desktop has no dialog of its own,
// drawn in the theme's colours, light and dark. Nothing is selected until the CEO selects
// it: accepting a folder chooser then takes the folder shown, an empty one too; a path that
// cannot be shown leaves nothing to accept, and a folder not made yet is offered to be made.
// The list has the keys when it opens: arrows move the cursor (where one row is chosen, they
// choose it), Space chooses or unchooses the cursor's row, Return opens a folder or picks a
// file, Backspace goes up; Tab reaches the path field and the buttons.
Dialog {
    id: root
    property bool foldersOnly: true
    property bool multiple: false
    property string acceptLabel: ""
    // What the last accept took, as file URLs.
    property var chosenUrls: []
    signal chosen(var urls)

    // The dialog's buttons in the theme's colours: an outlined label, or the accepting one
    // cut out of a primary-colour fill; dimmed while disabled.
    component ChooserButton: T.AbstractButton {
        id: button
        property bool filled: false
        implicitHeight: 28
        implicitWidth: buttonLabel.implicitWidth + 24
        opacity: enabled ? 1 : 0.45
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        contentItem: Text {
            id: buttonLabel
            text: button.text
            textFormat: Text.PlainText
            font: Tokens.font(13, button.filled ? Font.DemiBold : Font.Normal)
            color: button.filled ? ThemePalette.windowBackground : ThemePalette.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 7
            color: button.filled
                   ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, button.pressed ? 0.7 : 0.88)
                   : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                             button.pressed ? 0.1 : button.hovered && button.enabled ? 0.05 : 0)
            border.width: button.visualFocus ? 2 : 1
            border.color: button.visualFocus ? ThemePalette.accent
                                             : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
        }
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    implicitWidth: 560
    implicitHeight: 440
    padding: 16
    topPadding: 12
    background: Rectangle {
        objectName: "chooserBackground"
        radius: 10
        color: ThemePalette.windowBackground
        border.width: 1
        border.color: ThemePalette.hairline
    }
    header: DialogTitle {
        objectName: "chooserTitle"
        text: root.title
        color: ThemePalette.primary
    }

    // Opens on `folder` (a path).
    function show(folder) {
        browser.foldersOnly = root.foldersOnly
        browser.multiple = root.multiple
        chosenUrls = []
        browser.clearSelection()
        browser.setCursor(-1)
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
        onAcceptRequested: root.acceptShown()
        // The field follows the folder shown, also after the CEO typed in it.
        onFolderChanged: {
            pathField.text = folder
            // A typed path that led to a folder gives the list the keys: Return then accepts
            // it. One that did not keeps them in the field, to mend the path.
            if (pathField.activeFocus && readable) list.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            ChooserButton {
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
        RowLayout {
            Layout.fillWidth: true
            visible: browser.problem !== ""
            spacing: 8
            Text {
                objectName: "chooserProblem"
                Layout.fillWidth: true
                text: browser.problem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.font(12.5)
                color: ThemePalette.primary
            }
            ChooserButton {
                objectName: "chooserMakeFolder"
                visible: browser.missing !== ""
                text: "Make Folder"
                onClicked: browser.makeMissing()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
            radius: 6
            border.width: list.activeFocus ? 2 : 1
            border.color: list.activeFocus ? ThemePalette.accent
                                           : Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
            ListView {
                id: list
                objectName: "chooserList"
                anchors.fill: parent
                anchors.margins: 2
                clip: true
                focus: true
                // The row the keys are on is the browser's: none until the CEO moves (the
                // view's own current row would be the first, and taken for the choice).
                readonly property int cursor: browser.cursor
                currentIndex: -1
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                model: browser.entries
                activeFocusOnTab: true
                KeyNavigation.tab: cancelButton
                KeyNavigation.backtab: pathField

                function move(by) {
                    browser.moveCursor(by)
                    if (browser.cursor >= 0) positionViewAtIndex(browser.cursor, ListView.Contain)
                }
                Keys.onUpPressed: move(-1)
                Keys.onDownPressed: move(1)
                Keys.onSpacePressed: browser.toggleAtCursor()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        browser.returnAtCursor()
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
                    readonly property bool atCursor: row.index === list.cursor
                    width: ListView.view.width
                    height: 26
                    radius: 4
                    color: selected ? Qt.rgba(ThemePalette.accent.r, ThemePalette.accent.g, ThemePalette.accent.b, 0.28)
                                    : "transparent"
                    // The cursor: an outline in the accent, over a selected row too.
                    border.width: atCursor && list.activeFocus ? 2 : 0
                    border.color: ThemePalette.accent
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        width: parent.width - 16
                        text: row.modelData.folder ? row.modelData.name + "/" : row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Tokens.font(13)
                        color: !root.foldersOnly && row.modelData.folder ? ThemePalette.secondary : ThemePalette.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: (mouse) => {
                            browser.setCursor(row.index)
                            list.forceActiveFocus()
                            browser.select(row.index, (mouse.modifiers & Qt.ControlModifier) !== 0)
                        }
                        onDoubleClicked: browser.activate(row.index)
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: list.count === 0 && !browser.loading && browser.problem === ""
                    text: root.foldersOnly ? "No folders in here" : "Nothing in here"
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
            }
        }
    }

    footer: Item {
        implicitHeight: 60
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ChooserButton {
                id: cancelButton
                objectName: "chooserCancel"
                text: "Cancel"
                KeyNavigation.tab: acceptButton
                onClicked: root.reject()
            }
            ChooserButton {
                id: acceptButton
                objectName: "chooserAccept"
                filled: true
                text: root.acceptLabel !== "" ? root.acceptLabel : (root.foldersOnly ? "Choose" : "Open")
                enabled: browser.canAccept
                KeyNavigation.tab: pathField
                onClicked: root.acceptShown()
            }
        }
    }
}
