import QtQuick
import QtQuick.Controls
import Didid

// The top card of the profile: a banner in the employee's colours, the avatar (a click
// draws a new picture), the name and title edited in place, the status, and four figures.
// Enter or focus leaving both fields saves them together; Escape puts the stored ones back.
Item {
    id: root
    required property ProfileModel profile
    readonly property real hue: profile.avatar.hue !== undefined ? profile.avatar.hue : 0
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                              ThemePalette.primary.b, 0.45)

    implicitHeight: column.implicitHeight

    function focusLeft() {
        // Moving between the two fields does not save; leaving both does.
        Qt.callLater(function() {
            if (!nameField.activeFocus && !titleField.activeFocus) root.profile.saveIdentity()
        })
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.03)
    }
    // The banner follows the card's top corners: the top of a rounded band, then a square
    // band of the same left-to-right gradient.
    Gradient {
        id: bannerColours
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Qt.hsva(root.hue, 0.45, 0.75, 0.55) }
        GradientStop { position: 1; color: Qt.hsva((root.hue + 0.1) % 1, 0.4, 0.6, 0.25) }
    }
    Item {
        width: parent.width
        height: 18
        clip: true
        Rectangle {
            width: parent.width
            height: 36
            radius: 18
            gradient: bannerColours
        }
    }
    Rectangle {
        y: 18
        width: parent.width
        height: 74 - 18
        gradient: bannerColours
    }
    // One grain for both bands, its tiles starting at the banner's corner.
    Item {
        x: 18
        width: parent.width - 36
        height: 18
        clip: true
        GrainOverlay { x: -18; width: root.width; height: 74; grainOpacity: 0.08 }
    }
    Item {
        y: 18
        width: parent.width
        height: 74 - 18
        clip: true
        GrainOverlay { y: -18; width: root.width; height: 74; grainOpacity: 0.08 }
    }
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
    }

    Column {
        id: column
        width: parent.width
        Item { width: 1; height: 74 }
        Item {
            id: identity
            width: parent.width
            height: Math.max(58, names.implicitHeight + 10)
            Item {
                id: avatarButton
                objectName: "shuffleAvatar"
                x: 22
                width: 88; height: 88
                // Rises into the banner; its bottom stays on the row's bottom line.
                y: identity.height - 88
                PlainTip.visible: avatarHover.hovered
                PlainTip.text: "Shuffle avatar"
                PlainTip.delay: 600
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -4
                    radius: width / 2
                    color: ThemePalette.current.windowBackground
                }
                StatusAvatar {
                    id: avatarPicture
                    anchors.centerIn: parent
                    name: root.profile.name
                    avatar: root.profile.avatar
                    status: root.profile.status
                    size: 88
                }
                HoverHandler { id: avatarHover }
                TapHandler { onTapped: root.profile.shuffleAvatar() }
                Connections {
                    target: root.profile
                    function onEmployeeChanged() {
                        if (avatarButton.shownKey !== root.profile.avatarKey) {
                            avatarButton.shownKey = root.profile.avatarKey
                            popIn.restart()
                        }
                    }
                }
                property string shownKey: root.profile.avatarKey
                ParallelAnimation {
                    id: popIn
                    NumberAnimation { target: avatarPicture; property: "scale"; from: 0.00001; to: 1; duration: Tokens.spring.duration; easing: Tokens.spring.easing }
                    NumberAnimation { target: avatarPicture; property: "opacity"; from: 0; to: 1; duration: Tokens.spring.duration }
                }
            }
            Column {
                id: names
                anchors.left: avatarButton.right
                anchors.leftMargin: 18
                anchors.right: pill.left
                anchors.rightMargin: 8
                y: 10
                spacing: 2
                PlainTextField {
                    id: nameField
                    objectName: "heroName"
                    width: parent.width
                    background: null
                    padding: 0
                    font: Tokens.font(26, Font.Bold)
                    color: ThemePalette.primary
                    text: root.profile.nameDraft
                    onTextEdited: root.profile.nameDraft = text
                    onAccepted: root.profile.saveIdentity()
                    onActiveFocusChanged: if (!activeFocus) root.focusLeft()
                    Keys.onEscapePressed: { root.profile.discardIdentity(); focus = false }
                }
                PlainTextField {
                    id: titleField
                    objectName: "heroTitle"
                    width: parent.width
                    background: null
                    padding: 0
                    font: Tokens.font(15)
                    color: ThemePalette.secondary
                    text: root.profile.titleDraft
                    onTextEdited: root.profile.titleDraft = text
                    onAccepted: root.profile.saveIdentity()
                    onActiveFocusChanged: if (!activeFocus) root.focusLeft()
                    Keys.onEscapePressed: { root.profile.discardIdentity(); focus = false }
                }
            }
            EmployeeStatusPill {
                id: pill
                objectName: "heroStatus"
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                status: root.profile.status
            }
        }
        Row {
            id: figures
            x: 22
            width: parent.width - 44
            topPadding: 16
            bottomPadding: 18
            Repeater {
                model: [
                    {value: root.profile.doneText, label: "tasks done", name: "figureDone"},
                    {value: root.profile.openText, label: "open", name: "figureOpen"},
                    {value: root.profile.monthText, label: "this month", name: "figureMonth"},
                    {value: root.profile.lastActiveText, label: "last active", name: "figureLastActive"}
                ]
                delegate: Column {
                    required property var modelData
                    width: figures.width / 4
                    spacing: 2
                    Text {
                        objectName: modelData.name
                        width: parent.width
                        text: modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Tokens.font(17, Font.DemiBold)
                        color: ThemePalette.primary
                    }
                    Text {
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: root.tertiary
                    }
                }
            }
        }
    }
}
