import QtQuick
import QtQuick.Controls
import Didid

// The brief to the chief of staff: their avatar, a field that grows to six lines, and the
// round send button. Return sends, Shift+Return breaks the line. The field keeps its
// text until the office stored it.
Rectangle {
    id: root
    required property FloorModel floor
    readonly property real lineHeight: fieldMetrics.height
    implicitHeight: Math.max(30, scroll.height) + 24
    radius: 14
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.055)
    border.width: 1
    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)

    FontMetrics { id: fieldMetrics; font: field.font }

    StatusAvatar {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: root.floor.chiefName
        avatar: root.floor.chiefAvatar
        status: root.floor.chiefStatus
        size: 30
    }

    ScrollView {
        id: scroll
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: send.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        // One line at first, up to six, then it scrolls.
        height: Math.min(field.implicitHeight, Math.ceil(root.lineHeight * 6) + field.topPadding + field.bottomPadding)
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        PlainTextArea {
            id: field
            objectName: "floorBrief"
            padding: 0
            background: null
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Tokens.font(14.5)
            color: ThemePalette.primary
            selectByMouse: true
            readOnly: root.floor.sending
            placeholderText: root.floor.briefPlaceholder
            placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
            onTextChanged: if (text !== root.floor.brief) root.floor.brief = text

            Keys.onReturnPressed: (event) => root.submit(event)
            Keys.onEnterPressed: (event) => root.submit(event)
        }
    }

    // The model empties the brief once it was stored.
    Connections {
        target: root.floor
        function onBriefChanged() {
            if (field.text !== root.floor.brief) field.text = root.floor.brief
        }
    }

    function submit(event) {
        if (event.modifiers & Qt.ShiftModifier) {
            event.accepted = false
            return
        }
        event.accepted = true
        root.floor.send()
    }

    AbstractButton {
        id: send
        objectName: "floorSend"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        enabled: root.floor.canSend
        hoverEnabled: true
        Accessible.name: root.floor.sendHelp
        PlainTip.visible: hovered
        PlainTip.text: root.floor.sendHelp
        PlainTip.delay: 600
        background: Rectangle {
            radius: 14
            color: root.floor.briefTyped ? Tokens.indigo : Qt.rgba(Tokens.grey.r, Tokens.grey.g, Tokens.grey.b, 0.4)
        }
        contentItem: SymbolIcon {
            symbol: "arrow.up"
            size: 13
            font.weight: Font.Bold
            color: "white"
        }
        onClicked: root.floor.send()
    }
}
