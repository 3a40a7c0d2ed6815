import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The memory page's composer: where the memory goes and its character count, the text,
// its kind, importance and tags, and Cancel and Remember. Everything typed is the page's,
// so a refused write keeps it; closing drops it. The text has the keys when it opens.
// Escape closes an untouched composer; over typed text it warns first, and only the next
// Escape throws the text away.
Surface {
    id: root
    required property var page
    objectName: "memoryComposer"
    padding: 16
    hoverable: false
    implicitHeight: column.implicitHeight + 32

    function submit() { if (root.page.canRemember) root.page.remember() }
    Component.onCompleted: well.field.forceActiveFocus()
    DraftEscape {
        id: escapeGuard
        changed: root.page.text !== "" || root.page.tags !== ""
        onDiscard: root.page.composing = false
    }
    Connections {
        target: root.page
        function onTextChanged() { escapeGuard.edited() }
        function onTagsChanged() { escapeGuard.edited() }
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        RowLayout {
            width: parent.width
            Text {
                objectName: "memoryComposerHeading"
                Layout.fillWidth: true
                text: "New memory for " + root.page.target
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(13, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                objectName: "memoryCounter"
                text: root.page.counter
                textFormat: Text.PlainText
                font: Tokens.font(11)
                color: root.page.overLimit ? "red" : ThemePalette.secondary
            }
        }

        MemoryTextWell {
            id: well
            objectName: "memoryComposerWell"
            width: parent.width
            placeholder: "What should be remembered? One fact, decision or lesson per entry."
            text: root.page.text
            onTextChanged: if (text !== root.page.text) root.page.text = text
            onSubmit: root.submit()
            onCancel: escapeGuard.escape()
        }
        DraftEscapeWarning { guard: escapeGuard; width: parent.width }

        // Kind, importance and tags on one line where they fit; on a narrow page they wrap,
        // the tags taking a line of their own.
        Flow {
            id: options
            width: parent.width
            spacing: 12

            Row {
                id: kindLine
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Kind"
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
                Rectangle {
                    id: kindButton
                    objectName: "memoryKindPicker"
                    anchors.verticalCenter: parent.verticalCenter
                    width: kindRow.implicitWidth + 18
                    height: 26
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   kindHover.hovered ? 0.08 : 0.05)
                    Row {
                        id: kindRow
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: root.page.kindSymbol
                            size: 12
                            color: ThemePalette.secondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.page.kindLabel
                            font: Tokens.font(12.5)
                            color: ThemePalette.primary
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.down"
                            size: 9
                            color: ThemePalette.secondary
                        }
                    }
                    HoverHandler { id: kindHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: kindMenu.popup(kindButton, 0, kindButton.height + 4) }
                    PlainMenu {
                        id: kindMenu
                        Repeater {
                            model: root.page.kinds
                            PlainMenuItem {
                                id: kindItem
                                required property var modelData
                                objectName: "memoryKind_" + modelData.kind
                                text: modelData.label
                                onTriggered: root.page.kind = modelData.kind
                                contentItem: Row {
                                    spacing: 8
                                    SymbolIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: kindItem.modelData.symbol
                                        size: 12
                                        color: ThemePalette.secondary
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: kindItem.text
                                        font: Tokens.font(12.5, root.page.kind === kindItem.modelData.kind ? Font.DemiBold : Font.Normal)
                                        color: ThemePalette.primary
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Row {
                id: importanceLine
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Importance"
                    font: Tokens.font(12.5)
                    color: ThemePalette.secondary
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: segments.implicitWidth + 4
                    height: 26
                    radius: 7
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
                    Row {
                        id: segments
                        x: 2
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: [{ label: "High", value: 1 }, { label: "Normal", value: 2 }, { label: "Low", value: 3 }]
                            delegate: Rectangle {
                                required property var modelData
                                readonly property bool chosen: root.page.importance === modelData.value
                                objectName: "memoryImportance_" + modelData.label
                                width: segLabel.implicitWidth + 18
                                height: 22
                                radius: 6
                                color: chosen ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.12) : "transparent"
                                Text {
                                    id: segLabel
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: modelData.label
                                    font: Tokens.font(12.5, parent.chosen ? Font.DemiBold : Font.Normal)
                                    color: parent.chosen ? ThemePalette.primary : ThemePalette.secondary
                                }
                                TapHandler { onTapped: root.page.importance = modelData.value }
                            }
                        }
                    }
                }
            }

            Rectangle {
                readonly property real besideRoom: options.width - kindLine.width - importanceLine.width - 2 * options.spacing
                width: besideRoom >= 120 ? besideRoom : options.width
                height: 26
                radius: 7
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.05)
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 9
                    anchors.rightMargin: 9
                    spacing: 6
                    SymbolIcon {
                        id: hash
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "number"
                        size: 12
                        color: ThemePalette.secondary
                    }
                    PlainTextField {
                        id: tagsField
                        objectName: "memoryTags"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - hash.width - 6
                        padding: 0
                        background: null
                        font: Tokens.font(12.5)
                        color: ThemePalette.primary
                        placeholderText: "tags, comma separated"
                        placeholderTextColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.35)
                        selectByMouse: true
                        text: root.page.tags
                        onTextEdited: root.page.tags = text
                        Keys.onShortcutOverride: (event) => {
                            if (event.key === Qt.Key_Escape
                                    || ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)))
                                event.accepted = true
                        }
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Escape) {
                                event.accepted = true
                                escapeGuard.escape()
                            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                                event.accepted = true
                                root.submit()
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true }
            Text {
                objectName: "memoryComposerCancel"
                text: "Cancel"
                font: Tokens.font(12.5)
                color: ThemePalette.secondary
                TapHandler { onTapped: root.page.composing = false }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            PrimaryButton {
                objectName: "memoryRemember"
                text: "Remember"
                fillColor: Tokens.indigo
                enabled: root.page.canRemember
                onClicked: root.submit()
            }
        }
    }
}
