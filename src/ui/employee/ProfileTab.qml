import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The profile tab of an employee's page: the hero, the brief, then the cards in as many
// columns as fit at 330 points each, and, for anyone but the chief of staff, letting go.
Item {
    id: tab
    objectName: "profileTab"
    property string employeeId
    readonly property alias model: profile
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                              ThemePalette.primary.b, 0.45)

    ProfileModel {
        id: profile
        employeeId: tab.employeeId
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 24 + 60
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: Math.min(900, scroller.width - 56)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 18
            visible: profile.found

            ProfileHero {
                width: column.width
                profile: profile
            }

            ProfileCard {
                id: roleCard
                objectName: "roleCard"
                width: column.width
                title: "Role"
                symbol: "text.quote"
                caption: profile.roleCaption
                trailing: ProfileTextButton {
                    objectName: "editBrief"
                    visible: !profile.editingPersona
                    text: "Edit"
                    size: 12.5
                    onClicked: {
                        profile.beginPersonaEdit()
                        briefEditor.forceActiveFocus()
                    }
                }
                Column {
                    width: roleCard.width - 36
                    Column {
                        width: roleCard.width - 36
                        spacing: 10
                        visible: profile.editingPersona
                        Rectangle {
                            width: parent.width
                            height: Math.max(220, briefEditor.implicitHeight + 16)
                            radius: 10
                            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.04)
                            PlainTextArea {
                                id: briefEditor
                                objectName: "briefEditor"
                                anchors.fill: parent
                                anchors.margins: 8
                                background: null
                                padding: 0
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                font.family: Tokens.monoFamily
                                font.pixelSize: 13
                                color: ThemePalette.primary
                                text: profile.personaText
                                onTextChanged: {
                                    if (text !== profile.personaText) profile.personaText = text
                                    briefEscape.edited()
                                }
                                // Escape is the editor's before the window's.
                                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                                Keys.onEscapePressed: briefEscape.escape()
                            }
                        }
                        DraftEscape {
                            id: briefEscape
                            changed: profile.canSavePersona
                            onDiscard: profile.cancelPersonaEdit()
                        }
                        DraftEscapeWarning {
                            guard: briefEscape
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 6
                            ProfileTextButton {
                                objectName: "cancelBrief"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Cancel"
                                size: 12.5
                                onClicked: profile.cancelPersonaEdit()
                            }
                            ProfileFilledButton {
                                objectName: "saveBrief"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Save"
                                enabled: profile.canSavePersona
                                onClicked: profile.savePersona()
                            }
                        }
                    }
                    MarkdownText {
                        objectName: "briefText"
                        width: roleCard.width - 36
                        visible: !profile.editingPersona && profile.hasBrief
                        text: visible ? profile.persona : ""
                        size: 14
                    }
                    Text {
                        objectName: "noBrief"
                        width: roleCard.width - 36
                        visible: !profile.editingPersona && !profile.hasBrief
                        text: profile.noBriefText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.font(13.5)
                        color: ThemePalette.secondary
                    }
                }
            }

            GridLayout {
                id: grid
                width: column.width
                columns: Math.max(1, Math.floor((width + 18) / (330 + 18)))
                rowSpacing: 18
                columnSpacing: 18

                ProfileCard {
                    id: brainCard
                    objectName: "brainCard"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: "Brain"
                    symbol: "cpu"
                    caption: profile.brainCaption
                    Column {
                        width: brainCard.width - 36
                        spacing: 14
                        Loader {
                            id: configurator
                            width: parent.width
                            // Hosted by file: nothing while the configurator is not built in.
                            Component.onCompleted: {
                                const url = profile.viewSource("modelpicker/EmployeeModelConfigurator.qml")
                                if (url.toString() !== "") setSource(url, {employeeId: tab.employeeId})
                            }
                        }
                        Row {
                            objectName: "fastBlocked"
                            visible: profile.fastBlockedText !== ""
                            spacing: 6
                            SymbolIcon { symbol: "bolt.slash"; size: 11.5; color: "orange" }
                            Text {
                                width: brainCard.width - 60
                                text: profile.fastBlockedText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Tokens.font(11.5)
                                color: "orange"
                            }
                        }
                    }
                }

                ProfileCard {
                    id: autonomyCard
                    objectName: "autonomyCard"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: "Autonomy"
                    symbol: "hand.raised"
                    Column {
                        width: autonomyCard.width - 36
                        spacing: 14
                        AutonomyPicker {
                            objectName: "autonomyPicker"
                            width: parent.width
                            profile: profile.permissionProfile
                            levels: profile.autonomyLevels
                            onChosen: function(level) { profile.setPermissionProfile(level) }
                        }
                        Text {
                            objectName: "trustedWarning"
                            width: parent.width
                            visible: profile.permissionProfile === "trusted"
                            text: "Trusted employees run every command without asking. Use only where breaking things is cheap."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Tokens.font(11.5)
                            color: Qt.rgba(1, 0.58, 0, 0.9)
                        }
                        Column {
                            width: parent.width
                            topPadding: 4
                            ProfileSwitchRow {
                                objectName: "approvalsRow"
                                width: parent.width
                                title: "Approvals go to their manager"
                                detail: "Otherwise they come to you"
                                on: profile.approvalsToManager
                                onToggled: profile.toggle("approvals")
                            }
                            ProfileSwitchRow {
                                objectName: "canHireRow"
                                width: parent.width
                                title: "Can propose hires"
                                detail: "Fully prepared, for you to approve"
                                on: profile.canHire
                                onToggled: profile.toggle("canHire")
                            }
                            ProfileSwitchRow {
                                objectName: "directLineRow"
                                width: parent.width
                                title: "Direct line to you"
                                detail: "Can message you without their manager"
                                on: profile.directLine
                                last: true
                                onToggled: profile.toggle("directLine")
                            }
                        }
                    }
                }

                ProfileTeamCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    profile: profile
                }

                ProfileCard {
                    id: appsCard
                    objectName: "appsCard"
                    visible: profile.showApps
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: "Apps"
                    symbol: "puzzlepiece"
                    caption: profile.appsCaption
                    trailing: ProfileTextButton {
                        objectName: "appsAll"
                        text: "All apps"
                        size: 12.5
                        onClicked: AppModel.navigate("apps")
                    }
                    AppChooser {
                        width: appsCard.width - 36
                        selection: profile.grantedApps
                        onEdited: chosen => {
                            profile.setApps(chosen)
                            selection = Qt.binding(() => profile.grantedApps)
                        }
                    }
                }

                ProfileCard {
                    id: loginsCard
                    objectName: "loginsCard"
                    visible: profile.showLogins
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: "Logins"
                    symbol: "key.horizontal"
                    caption: profile.loginsCaption
                    trailing: ProfileTextButton {
                        objectName: "loginsVault"
                        text: "Vault"
                        size: 12.5
                        onClicked: AppModel.navigate("vault")
                    }
                    LoginChooser {
                        width: loginsCard.width - 36
                        selection: profile.grantedLogins
                        onChanged: selection => profile.setLogins(selection)
                    }
                }

                ProfileConversationsCard {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    profile: profile
                }
            }

            Item {
                width: column.width
                height: fireButton.implicitHeight
                visible: profile.canFire
                ProfileTextButton {
                    id: fireButton
                    objectName: "fireButton"
                    anchors.right: parent.right
                    text: profile.fireLabel
                    tone: "destructive"
                    size: 12.5
                    onClicked: fireDialog.open()
                }
            }
        }
    }

    Dialog {
        id: fireDialog
        objectName: "fireDialog"
        anchors.centerIn: parent
        modal: true
        implicitWidth: 440
        title: profile.fireTitle
        header: DialogTitle { text: profile.fireTitle }
        PlainLabel {
            id: fireMessage
            width: fireDialog.availableWidth
            text: "Their reports move up to their manager and their open tasks are reassigned. History is kept."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PlainButton {
                objectName: "fireConfirm"
                text: profile.fireAction
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    fireDialog.close()
                    profile.fire()
                }
            }
            PlainButton {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
