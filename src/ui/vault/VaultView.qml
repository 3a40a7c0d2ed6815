import QtQuick
import QtQuick.Controls
import Didid

// The vault page of the open workspace: the header with the search and "Add login", the
// logins as rows (or the empty state), the delete question, the editor over a dimmed page
// and the owner's password sheet.
Item {
    id: root
    objectName: "vaultView"
    readonly property alias model: page
    property string confirmingId: ""
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    VaultPageModel { id: page }
    // The relative times of the last uses read again.
    Timer { interval: 30000; running: true; repeat: true; onTriggered: page.refresh() }
    // A question still open when the page goes says no.
    Component.onDestruction: if (page.vault) page.vault.cancelOwner()

    CardHeader {
        id: header
        width: Math.min(parent.width, 1040)
        title: "Vault"
        subtitle: page.subtitle
        trailing: Component {
            Row {
                spacing: 10
                HeaderSearchField {
                    objectName: "vaultSearch"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.hasLogins
                    prompt: "Search logins"
                    // Narrower on a narrow page, so that the title's column keeps its words
                    // whole beside it.
                    idealWidth: Math.max(120, Math.min(200, header.width - 56 - 8 - 10 - addButton.width - 150))
                    width: idealWidth
                    text: page.query
                    onTextChanged: page.query = text
                }
                ProfileFilledButton {
                    id: addButton
                    objectName: "vaultAddButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add login"
                    onClicked: page.add()
                }
            }
        }
    }

    Column {
        objectName: "vaultEmpty"
        visible: !page.hasLogins
        anchors.horizontalCenter: parent.horizontalCenter
        y: header.height + (parent.height - header.height - 60 - height) / 2
        width: Math.min(440, parent.width - 40)
        spacing: 16
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 18
            color: root.tint(0.05)
            SymbolIcon { anchors.centerIn: parent; symbol: "key.horizontal"; size: 30; color: ThemePalette.secondary }
        }
        Column {
            width: parent.width
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Keep the logins your team needs"
                font: Tokens.font(17, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Add a site's username, password and authenticator once. When someone on the team needs to sign in, Didid fills it into their browser for them: they never see the password, and it only works on that site."
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
        }
        ProfileFilledButton {
            objectName: "vaultAddFirst"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Add your first login"
            onClicked: page.add()
        }
    }

    Flickable {
        id: flick
        visible: page.hasLogins
        anchors.top: header.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: Math.min(parent.width, 1040)
        contentWidth: width
        contentHeight: listCard.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Rectangle {
            id: listCard
            x: 28
            width: flick.width - 56
            height: list.implicitHeight
            radius: 12
            color: root.tint(0.035)
            border.width: 1
            border.color: root.tint(0.07)
            Column {
                id: list
                width: parent.width
                Repeater {
                    model: page.rows
                    delegate: VaultRow {
                        width: list.width
                        page: root.model
                        onDeleteAsked: (id) => root.confirmingId = id
                    }
                }
                Text {
                    objectName: "vaultNoMatch"
                    visible: page.noMatch !== ""
                    width: parent.width
                    padding: 30
                    wrapMode: Text.WordWrap
                    text: page.noMatch
                    textFormat: Text.PlainText
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
            }
        }
    }

    // ---- The delete question of a row
    Rectangle {
        objectName: "vaultDeleteConfirm"
        anchors.fill: parent
        visible: root.confirmingId !== ""
        color: Qt.rgba(0, 0, 0, 0.28)
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
        Keys.onEscapePressed: root.confirmingId = ""
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: root.confirmingId = "" }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(340, parent.width - 40)
            height: confirmColumn.implicitHeight + 40
            radius: 14
            color: ThemePalette.current.windowBackground
            border.width: 1
            border.color: root.tint(0.1)
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: root.confirmingId === "" ? "" : page.deleteTitle(root.confirmingId)
                    textFormat: Text.PlainText
                    font: Tokens.font(14, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "Nobody can sign in with it after this. The account itself isn't touched."
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    SoftButton { text: "Cancel"; onClicked: root.confirmingId = "" }
                    SoftButton {
                        objectName: "vaultDeleteConfirmButton"
                        text: "Delete"
                        textColor: Qt.rgba(1, 0.23, 0.19, 0.9)
                        onClicked: {
                            page.remove(root.confirmingId)
                            root.confirmingId = ""
                        }
                    }
                }
            }
        }
    }

    // ---- The editor over the dimmed page, a fresh one per login. The two fade in and out
    // together, the editor growing from and shrinking to 0.96 about its centre; a closing
    // editor shows its last draft until it has gone.
    Item {
        id: editorOverlay
        objectName: "vaultEditorOverlay"
        anchors.fill: parent
        readonly property bool leaving: !page.editor.open && Motion.enabled && opacity > 0
        visible: page.editor.open || leaving
        opacity: page.editor.open ? 1 : 0
        Behavior on opacity { SpringMotion {} }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onClicked: page.editor.cancel() }
        }
        Loader {
            id: editorLoader
            objectName: "vaultEditorHost"
            anchors.centerIn: parent
            active: page.editor.open || editorOverlay.leaving
            property string key: page.editor.key
            onKeyChanged: if (active && page.editor.open) {
                active = false
                active = Qt.binding(function () { return page.editor.open || editorOverlay.leaving })
            }
            opacity: page.editor.open ? 1 : 0
            scale: page.editor.open ? 1 : 0.96
            Behavior on opacity { id: opacityMotion; SpringMotion {} }
            Behavior on scale { id: scaleMotion; SpringMotion {} }
            // Each new editor grows in from the small, faded start.
            onLoaded: if (Motion.enabled) {
                opacityMotion.enabled = false
                scaleMotion.enabled = false
                opacity = 0
                scale = 0.96
                opacityMotion.enabled = true
                scaleMotion.enabled = true
                opacity = Qt.binding(function () { return page.editor.open ? 1 : 0 })
                scale = Qt.binding(function () { return page.editor.open ? 1 : 0.96 })
            }
            // As wide as the page lets it be, up to its own width.
            sourceComponent: Component { VaultEditor { editor: page.editor; maxHeight: root.height - 32; width: Math.min(560, root.width - 32) } }
        }
    }

    // ---- The owner's password
    Loader {
        anchors.fill: parent
        active: page.vault !== null && page.vault.asking
        sourceComponent: Component { VaultPasswordSheet { vault: page.vault } }
    }
}
