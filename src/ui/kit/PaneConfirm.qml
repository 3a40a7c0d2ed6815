import QtQuick
import QtQuick.Controls
import Didid

// A confirmation over the window: a title, a message, Cancel and one destructive action.
// Escape or a click beside it cancels.
PlainPopup {
    id: root
    property string title
    property string message
    property string actionText
    property string actionName: ""
    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(360, (parent ? parent.width : 400) - 40)
    padding: 20
    background: Rectangle {
        radius: 14
        color: ThemePalette.current.windowBackground
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
    }
    contentItem: Column {
        width: root.availableWidth
        spacing: 10
        Text {
            objectName: "paneConfirmTitle"
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.title
            textFormat: Text.PlainText
            font: Tokens.font(14, Font.DemiBold)
            color: ThemePalette.primary
        }
        Text {
            objectName: "paneConfirmMessage"
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.message
            textFormat: Text.PlainText
            font: Tokens.font(12.5)
            color: ThemePalette.secondary
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            SettingsButton { objectName: "paneConfirmCancel"; text: "Cancel"; onClicked: root.close() }
            SettingsButton {
                objectName: root.actionName
                text: root.actionText
                destructive: true
                onClicked: {
                    root.close()
                    root.confirmed()
                }
            }
        }
    }
}
