import QtQuick
import QtQuick.Controls
import Didid

// The floating card that adds, changes or deletes a login: site icon and name, the sites,
// username and password (shown on request, or made by the wand), the authenticator key
// with its live code, who may sign in with it, its recent use, and delete, the last
// save's failure, cancel and save. Return saves while the draft can be saved; Escape
// closes an unchanged draft without saving, and a changed one only after a warning.
Rectangle {
    id: card
    objectName: "vaultEditor"
    required property var editor
    property bool showPassword: false
    property bool confirmDelete: false
    property real maxHeight: 700
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    width: 560
    height: Math.min(header.height + Math.min(520, body.contentHeight) + footer.height, maxHeight)
    radius: 18
    color: ThemePalette.current.windowBackground
    border.width: 1
    border.color: tint(0.1)
    focus: true
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            if (card.confirmDelete) card.confirmDelete = false
            else escapeGuard.escape()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (card.editor.canSave) card.editor.save()
            event.accepted = true
        }
    }
    DraftEscape {
        id: escapeGuard
        changed: card.editor.edited
        onDiscard: card.editor.cancel()
    }
    Connections {
        target: card.editor
        function onDraftChanged() { escapeGuard.edited() }
    }
    Component.onCompleted: if (editor.isNew) siteField.forceActiveFocus(); else card.forceActiveFocus()
    MouseArea { anchors.fill: parent; onClicked: card.forceActiveFocus() }

    component Input: PlainTextField {
        property bool monospaced: false
        background: Item {}
        leftPadding: 0
        rightPadding: 0
        font: monospaced ? Qt.font({ family: Tokens.monoFamily, pixelSize: 13 }) : Tokens.font(13)
        color: ThemePalette.primary
        placeholderTextColor: card.tint(0.35)
        selectByMouse: true
    }
    component FieldRow: Item {
        id: fieldRow
        property string title
        property string symbol
        property bool last: false
        default property alias content: slot.data
        width: parent.width
        height: 44
        Row {
            anchors.fill: parent
            spacing: 10
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                symbol: fieldRow.symbol
                size: 11
                color: card.tint(0.45)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: 78
                text: fieldRow.title
                font: Tokens.font(13)
                color: ThemePalette.secondary
            }
            Item {
                id: slot
                width: parent.width - 16 - 78 - 20
                height: parent.height
            }
        }
        Rectangle { visible: !fieldRow.last; anchors.bottom: parent.bottom; width: parent.width; height: 1; color: card.tint(0.06) }
    }
    component IconButton: Item {
        property string symbol
        property string help
        signal clicked()
        width: 24
        height: 24
        SymbolIcon { anchors.centerIn: parent; symbol: parent.symbol; size: 11.5; color: ThemePalette.secondary }
        HoverHandler { id: iconHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: parent.clicked() }
        PlainTip.visible: iconHover.hovered
        PlainTip.text: help
        PlainTip.delay: 500
    }

    Row {
        id: header
        x: 24
        y: 24
        width: parent.width - 48
        height: 44 + 24
        spacing: 14
        SiteIcon { site: card.editor.site; size: 44 }
        Column {
            width: parent.width - 58
            spacing: 2
            Input {
                id: nameField
                objectName: "vaultNameField"
                width: parent.width
                text: card.editor.name
                placeholderText: card.editor.namePlaceholder
                font: Tokens.font(19, Font.DemiBold)
                onTextEdited: card.editor.name = text
            }
            Text {
                textFormat: Text.PlainText
                text: card.editor.isNew ? "Encrypted on this computer before it's saved." : "Changes are encrypted when you save."
                font: Tokens.font(12)
                color: ThemePalette.secondary
            }
        }
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        contentWidth: width
        contentHeight: sections.implicitHeight + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: sections
            x: 24
            width: body.width - 48
            spacing: 20

            Column {
                width: parent.width
                spacing: 7
                Rectangle {
                    width: parent.width
                    height: fields.height
                    radius: 12
                    color: card.tint(0.04)
                    border.width: 1
                    border.color: card.tint(0.06)
                    Column {
                        id: fields
                        x: 14
                        width: parent.width - 28
                        FieldRow {
                            title: "Website"
                            symbol: "globe"
                            Input {
                                id: siteField
                                objectName: "vaultSiteField"
                                anchors.fill: parent
                                text: card.editor.sites
                                placeholderText: "github.com"
                                onTextEdited: card.editor.sites = text
                            }
                        }
                        FieldRow {
                            title: "Username"
                            symbol: "person"
                            Input {
                                objectName: "vaultUsernameField"
                                anchors.fill: parent
                                text: card.editor.username
                                placeholderText: "Email or username"
                                onTextEdited: card.editor.username = text
                            }
                        }
                        FieldRow {
                            title: "Password"
                            symbol: "key"
                            last: true
                            Row {
                                anchors.fill: parent
                                spacing: 6
                                Input {
                                    objectName: "vaultPasswordInput"
                                    width: parent.width - 2 * 24 - 12
                                    height: parent.height
                                    text: card.editor.password
                                    placeholderText: "Password"
                                    echoMode: card.showPassword ? TextInput.Normal : TextInput.Password
                                    monospaced: card.showPassword
                                    onTextEdited: card.editor.password = text
                                }
                                IconButton {
                                    objectName: "vaultShowPassword"
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: card.showPassword ? "eye.slash" : "eye"
                                    help: card.showPassword ? "Hide" : "Show"
                                    onClicked: card.showPassword = !card.showPassword
                                }
                                IconButton {
                                    objectName: "vaultGeneratePassword"
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "wand.and.stars"
                                    help: "Make a strong password"
                                    onClicked: {
                                        card.editor.generate()
                                        card.showPassword = true
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: card.editor.signInLine !== ""
                    leftPadding: 4
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: card.editor.signInLine
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: card.tint(0.45)
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Text { text: "Authenticator (optional)"; font: Tokens.font(11.5, Font.DemiBold); color: card.tint(0.45) }
                Row {
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        width: parent.width - (code.visible ? code.width + 10 : 0)
                        height: 32
                        radius: 8
                        color: card.tint(0.05)
                        Input {
                            objectName: "vaultTotpField"
                            x: 10
                            width: parent.width - 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.editor.totp
                            placeholderText: "Setup key or otpauth:// link from the site's two-factor setup"
                            monospaced: true
                            font: Qt.font({ family: Tokens.monoFamily, pixelSize: 12.5 })
                            onTextEdited: card.editor.totp = text
                        }
                    }
                    LiveCode { id: code; visible: card.editor.codeShown; setup: card.editor.codeShown ? card.editor.totp : "" }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "vaultTotpHelp"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: card.editor.totpValid
                          ? "With it, your team can enter verification codes too, so two-factor sign-ins don't stop them."
                          : "That isn't a valid setup key. It's usually 16 or 32 letters and digits, shown under \u201cCan't scan the code?\u201d."
                    font: Tokens.font(11.5)
                    color: card.editor.totpValid ? card.tint(0.45) : "orange"
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Item {
                    width: parent.width
                    height: askBox.implicitHeight
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Who can sign in with it"
                        font: Tokens.font(11.5, Font.DemiBold)
                        color: card.tint(0.45)
                    }
                    PlainCheckBox {
                        id: askBox
                        objectName: "vaultAskEachTime"
                        anchors.right: parent.right
                        text: "Ask me each time"
                        font: Tokens.font(12)
                        checked: card.editor.askEachTime
                        onToggled: card.editor.askEachTime = checked
                    }
                }
                Column {
                    width: parent.width
                    Repeater {
                        model: card.editor.people
                        delegate: Item {
                            required property var modelData
                            width: parent.width
                            height: 34
                            Row {
                                id: person
                                anchors.left: parent.left
                                anchors.right: toggle.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                AvatarView { anchors.verticalCenter: parent.verticalCenter; name: modelData.name; avatar: modelData.avatar; size: 22 }
                                Text {
                                    id: personName
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, person.width - 32)
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Tokens.font(12.5, Font.Medium)
                                    color: ThemePalette.primary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.max(0, person.width - 32 - personName.width - 10)
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Tokens.font(11.5)
                                    color: card.tint(0.45)
                                }
                            }
                            Rectangle {
                                id: toggle
                                objectName: "vaultPerson_" + modelData.name
                                readonly property bool checked: modelData.on
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 30
                                height: 18
                                radius: height / 2
                                color: checked ? Tokens.indigo : card.tint(0.15)
                                Rectangle {
                                    width: 14; height: 14; radius: 7
                                    y: 2
                                    x: toggle.checked ? toggle.width - width - 2 : 2
                                    color: "white"
                                }
                                TapHandler { onTapped: card.editor.setPerson(modelData.id, !toggle.checked) }
                                Accessible.role: Accessible.CheckBox
                                Accessible.checked: checked
                                Accessible.name: modelData.name
                            }
                        }
                    }
                }
            }

            Column {
                visible: !card.editor.isNew && card.editor.uses.length > 0
                width: parent.width
                spacing: 6
                Text { text: "Recent use"; font: Tokens.font(11.5, Font.DemiBold); color: card.tint(0.45) }
                Repeater {
                    model: card.editor.uses
                    delegate: Item {
                        required property var modelData
                        width: sections.width
                        height: 18
                        Row {
                            id: use
                            anchors.left: parent.left
                            anchors.right: useWhen.left
                            anchors.rightMargin: 8
                            spacing: 6
                            Text { id: useName; width: Math.min(implicitWidth, use.width); text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; font: Tokens.font(12, Font.Medium); color: ThemePalette.primary }
                            Text { width: Math.max(0, use.width - useName.width - 6); text: modelData.action; textFormat: Text.PlainText; elide: Text.ElideRight; font: Tokens.font(12); color: ThemePalette.secondary }
                        }
                        Text {
                            id: useWhen
                            anchors.right: parent.right
                            text: modelData.when
                            textFormat: Text.PlainText
                            font: Tokens.font(11.5)
                            color: card.tint(0.45)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 28 + 32
        Rectangle { width: parent.width; height: 1; color: card.tint(0.07) }
        ProfileTextButton {
            id: deleteButton
            objectName: "vaultEditorDelete"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            visible: !card.editor.isNew
            width: visible ? implicitWidth : 0
            text: "Delete\u2026"
            tone: "destructive"
            size: 12.5
            onClicked: card.confirmDelete = true
        }
        Text {
            objectName: "vaultEditorError"
            anchors.left: deleteButton.right
            anchors.leftMargin: deleteButton.visible ? 8 : 0
            anchors.right: cancelButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: card.editor.error !== "" && !escapeGuard.warning
            text: card.editor.error
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Tokens.font(11.5)
            color: "orange"
        }
        DraftEscapeWarning {
            guard: escapeGuard
            anchors.left: deleteButton.right
            anchors.leftMargin: deleteButton.visible ? 8 : 0
            anchors.right: cancelButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            maximumLineCount: 2
        }
        ProfileTextButton {
            id: cancelButton
            objectName: "vaultEditorCancel"
            anchors.right: saveButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            size: 12.5
            onClicked: card.editor.cancel()
        }
        ProfileFilledButton {
            id: saveButton
            objectName: "vaultEditorSave"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: card.editor.isNew ? "Add login" : "Save"
            enabled: card.editor.canSave && !card.editor.saving
            opacity: enabled ? 1 : 0.45
            onClicked: card.editor.save()
        }
    }

    // ---- The delete question
    Rectangle {
        objectName: "vaultEditorDeleteConfirm"
        anchors.fill: parent
        radius: parent.radius
        visible: card.confirmDelete
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea { anchors.fill: parent; onClicked: card.confirmDelete = false }
        Rectangle {
            anchors.centerIn: parent
            width: 340
            height: confirmColumn.implicitHeight + 40
            radius: 14
            color: ThemePalette.current.windowBackground
            border.width: 1
            border.color: card.tint(0.1)
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Text {
                    objectName: "vaultEditorDeleteTitle"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: card.editor.deleteTitle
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
                    SoftButton { text: "Cancel"; onClicked: card.confirmDelete = false }
                    SoftButton {
                        objectName: "vaultEditorDeleteConfirmButton"
                        text: "Delete"
                        textColor: Qt.rgba(1, 0.23, 0.19, 0.9)
                        onClicked: {
                            card.confirmDelete = false
                            card.editor.remove()
                        }
                    }
                }
            }
        }
    }
}
