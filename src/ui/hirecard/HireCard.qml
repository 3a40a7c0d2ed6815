import QtQuick
import QtQuick.Controls
import Didid

// The card of one proposed hire: band, picture, name and title, pitch, what they'll own,
// the detail rows, autonomy, logins and the role brief. Editable, it edits the hire draft
// field by field; with a fixed state (an inbox hire request) it only shows it. Everything an
// agent wrote is plain text; the role brief reads as Markdown when not being edited.
Item {
    id: root
    property bool editable: false
    // A fixed hire state to show read-only; undefined for the hire draft.
    property var fixedState
    readonly property alias card: card
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }
    readonly property color tertiary: tint(0.45)

    implicitWidth: 560
    implicitHeight: column.implicitHeight

    HireCardModel {
        id: card
        editable: root.editable
        fixedState: root.fixedState
    }

    // The shared soft shadow (black at 0.3, blurred 30) at 0.18, 14 below the card.
    BorderImage {
        source: "qrc:/Didid/resources/palette/shadow.png"
        x: -45
        y: 14 - 45
        width: parent.width + 90
        height: parent.height + 90
        border.left: 65
        border.right: 65
        border.top: 65
        border.bottom: 65
        opacity: 0.6
        smooth: true
    }
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: root.tint(0.03)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                           ThemePalette.current.windowBackground.b, 0.6)
        }
    }

    Column {
        id: column
        width: parent.width

        // ---- Header
        HireCardBand {
            objectName: "hireCardBand"
            width: parent.width
            height: implicitHeight
            topColor: card.bandTop
            bottomColor: card.bandBottom
            leads: card.isManager
        }
        Item {
            id: identity
            width: parent.width
            // The picture rises 34 into the band and takes only the rest of its height here.
            height: Math.max(84 - 34, names.implicitHeight + 12)

            Item {
                id: avatarButton
                objectName: "hireCardAvatar"
                x: 26
                y: identity.height - 84
                width: 84; height: 84
                property string shownKey: card.avatarKey
                PlainTip.visible: avatarHover.hovered && card.avatarTip !== ""
                PlainTip.text: card.avatarTip
                PlainTip.delay: 600
                AvatarView {
                    id: picture
                    anchors.centerIn: parent
                    name: card.avatarName
                    avatar: card.avatar
                    size: 84
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 4
                    border.color: ThemePalette.current.windowBackground
                }
                HoverHandler { id: avatarHover; cursorShape: card.canEdit ? Qt.PointingHandCursor : Qt.ArrowCursor }
                TapHandler { onTapped: card.reseedAvatar() }
                // A new picture grows in where the old one was.
                onShownKeyChanged: popIn.restart()
                ParallelAnimation {
                    id: popIn
                    NumberAnimation { target: picture; property: "scale"; from: 0.00001; to: 1; duration: Tokens.spring.duration; easing: Tokens.spring.easing }
                    NumberAnimation { target: picture; property: "opacity"; from: 0; to: 1; duration: Tokens.spring.duration }
                }
            }

            Column {
                id: names
                x: 26 + 84 + 16
                y: 12
                width: parent.width - x - 26
                spacing: 2
                PlainTextField {
                    objectName: "hireCardNameField"
                    visible: card.canEdit
                    width: parent.width
                    padding: 0
                    background: null
                    placeholderText: "Name"
                    font: Tokens.font(24, Font.Bold)
                    color: root.ink
                    text: card.name
                    onTextEdited: card.name = text
                }
                PlainTextField {
                    objectName: "hireCardTitleField"
                    visible: card.canEdit
                    width: parent.width
                    padding: 0
                    background: null
                    placeholderText: "Title"
                    font: Tokens.font(15)
                    color: ThemePalette.secondary
                    text: card.title
                    onTextEdited: card.title = text
                }
                Text {
                    objectName: "hireCardName"
                    visible: !card.canEdit
                    width: parent.width
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Tokens.font(24, Font.Bold)
                    color: root.ink
                }
                Text {
                    objectName: "hireCardTitle"
                    visible: !card.canEdit
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Tokens.font(15)
                    color: ThemePalette.secondary
                }
            }
        }

        // ---- Body
        Column {
            id: body
            x: 26
            width: parent.width - 52
            topPadding: 18
            bottomPadding: 24
            spacing: 22

            Item {
                width: parent.width
                visible: card.showsPitch
                implicitHeight: card.canEdit ? pitchField.implicitHeight : pitchText.implicitHeight
                // One line that wraps: Return stays the wizard's.
                PlainTextField {
                    id: pitchField
                    objectName: "hireCardPitchField"
                    visible: card.canEdit
                    width: parent.width
                    padding: 0
                    background: null
                    wrapMode: TextInput.Wrap
                    placeholderText: "One line on what they'll do for the team"
                    font: Tokens.font(15)
                    color: root.ink
                    text: card.pitch
                    onTextEdited: card.pitch = text
                }
                Text {
                    id: pitchText
                    objectName: "hireCardPitch"
                    visible: !card.canEdit
                    width: parent.width
                    text: card.pitch
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: fontInfo.pixelSize * 1.2 + 2
                    font: Tokens.font(15)
                    color: root.ink
                }
            }

            Column {
                objectName: "hireCardOwns"
                visible: card.responsibilities.length > 0
                width: parent.width
                spacing: 10
                HireCardLabel { text: "What they'll own" }
                Grid {
                    id: owns
                    width: parent.width
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 8
                    readonly property real cell: (width - columnSpacing) / 2
                    Repeater {
                        model: card.responsibilities
                        delegate: Row {
                            required property string modelData
                            width: owns.cell
                            spacing: 8
                            SymbolIcon {
                                y: ownText.baselineOffset - baselineOffset
                                symbol: "checkmark"
                                size: 9
                                font.bold: true
                                color: card.checkColor
                            }
                            Text {
                                id: ownText
                                width: owns.cell - 17
                                text: modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Tokens.font(13)
                                color: root.ink
                            }
                        }
                    }
                }
            }

            HireCardTiles {
                width: parent.width
                card: card
            }

            Column {
                width: parent.width
                spacing: 10
                HireCardLabel { text: "Autonomy" }
                AutonomyPicker {
                    objectName: "hireCardAutonomy"
                    width: parent.width
                    profile: card.profile
                    editable: card.canEdit
                    levels: card.autonomyLevels
                    onChosen: level => card.profile = level
                }
            }

            Column {
                objectName: "hireCardApps"
                visible: card.showsApps
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    implicitHeight: Math.max(appsCaption.implicitHeight, appsNote.y + appsNote.implicitHeight)
                    HireCardLabel { id: appsCaption; text: "Apps" }
                    Text {
                        id: appsNote
                        // Beside the caption, wrapping when the card is narrow.
                        anchors.left: appsCaption.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.baseline: appsCaption.baseline
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        text: "They act as you; sending or changing anything asks first"
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: root.tertiary
                    }
                }
                Loader {
                    width: parent.width
                    active: card.canEdit && card.showsApps
                    visible: active
                    sourceComponent: AppChooser {
                        width: parent ? parent.width : 0
                        selection: card.appIds
                        onEdited: chosen => {
                            card.appIds = chosen
                            selection = Qt.binding(() => card.appIds)
                        }
                    }
                }
                Text {
                    objectName: "hireCardAppsLine"
                    visible: !card.canEdit
                    width: parent.width
                    text: card.appsLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(13.5)
                    color: root.ink
                }
            }

            Column {
                objectName: "hireCardLogins"
                visible: card.showsLogins
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    implicitHeight: Math.max(loginsCaption.implicitHeight, loginsNote.y + loginsNote.implicitHeight)
                    HireCardLabel { id: loginsCaption; text: "Logins" }
                    Text {
                        id: loginsNote
                        // Beside the caption, wrapping when the card is narrow.
                        anchors.left: loginsCaption.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.baseline: loginsCaption.baseline
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.Wrap
                        text: "Filled into their browser; they never see the passwords"
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: root.tertiary
                    }
                }
                Loader {
                    width: parent.width
                    active: card.canEdit
                    visible: active
                    sourceComponent: LoginChooser {
                        width: parent ? parent.width : 0
                        selection: card.loginIds
                        onChanged: chosen => {
                            card.loginIds = chosen
                            selection = Qt.binding(() => card.loginIds)
                        }
                    }
                }
                Text {
                    objectName: "hireCardLoginsLine"
                    visible: !card.canEdit
                    width: parent.width
                    text: card.loginsLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(13.5)
                    color: root.ink
                }
            }

            Column {
                width: parent.width
                spacing: 10
                Item {
                    id: briefToggle
                    objectName: "hireCardBriefToggle"
                    width: parent.width
                    height: Math.max(briefCaption.implicitHeight, briefHint.implicitHeight, 18)
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        HireCardLabel { id: briefCaption; anchors.verticalCenter: parent.verticalCenter; text: "Role brief" }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.right"
                            size: 9
                            font.weight: Font.DemiBold
                            color: root.tertiary
                            rotation: card.showPersona ? 90 : 0
                            Behavior on rotation { SpringMotion {} }
                        }
                    }
                    Text {
                        id: briefHint
                        objectName: "hireCardBriefHint"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !card.showPersona
                        text: card.personaHint
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: root.tertiary
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: card.showPersona = !card.showPersona }
                }
                Rectangle {
                    objectName: "hireCardBrief"
                    visible: card.showPersona
                    width: parent.width
                    implicitHeight: (card.canEdit ? Math.max(200, personaField.implicitHeight) : personaText.implicitHeight) + 20
                    radius: 10
                    color: root.tint(0.04)
                    opacity: visible ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Tokens.quick.duration } }
                    PlainTextArea {
                        id: personaField
                        objectName: "hireCardPersonaField"
                        visible: card.canEdit
                        x: 10; y: 10
                        width: parent.width - 20
                        height: parent.height - 20
                        padding: 0
                        background: null
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: Tokens.font(13)
                        color: root.ink
                        text: card.persona
                        onTextChanged: if (text !== card.persona) card.persona = text
                    }
                    MarkdownText {
                        id: personaText
                        objectName: "hireCardPersonaText"
                        visible: !card.canEdit
                        x: 10; y: 10
                        width: parent.width - 20
                        text: card.canEdit ? "" : card.persona
                        size: 13
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: "transparent"
        border.width: 1
        border.color: root.tint(0.1)
    }
}
