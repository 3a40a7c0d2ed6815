import QtQuick
import QtQuick.Controls
import Didid

// The inline row that names a new note or folder: Return creates, Escape cancels; losing
// the focus leaves it open with its text.
Rectangle {
    id: root
    objectName: "docsNameRow"
    property string kind: "note"
    property string name
    // A Markdown file's icon.
    property string noteSymbol
    signal edited(string text)
    signal commit()
    signal cancel()

    height: 50
    radius: 8
    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 12
        DocIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.kind === "folder" ? "folder" : root.noteSymbol
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 42
            spacing: 2
            PlainTextField {
                id: field
                objectName: "docsNameField"
                width: parent.width
                background: null
                padding: 0
                text: root.name
                onTextEdited: root.edited(text)
                placeholderText: root.kind === "note" ? "Note name" : "Folder name"
                placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                color: ThemePalette.primary
                font: Tokens.font(13, Font.Medium)
                selectByMouse: true
                Component.onCompleted: forceActiveFocus()
                // Escape belongs to the row, not to the window's own shortcuts.
                Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
                Keys.onEscapePressed: root.cancel()
                Keys.onReturnPressed: root.commit()
                Keys.onEnterPressed: root.commit()
            }
            Text {
                textFormat: Text.PlainText
                text: root.kind === "note" ? "Return to create and open \u00b7 Esc to cancel" : "Return to create \u00b7 Esc to cancel"
                font: Tokens.font(11.5)
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
            }
        }
    }
}
