import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The memory tab of an employee's page: who remembers what, the three shelves with their
// search, the composer that teaches a memory, the memories grouped by kind and the mirror
// file. Everything it shows and does is the model's.
Item {
    id: root
    objectName: "memoryTab"
    property string employeeId
    readonly property alias model: memory

    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)
    function tint(a) { return Qt.rgba(primary.r, primary.g, primary.b, a) }

    MemoryTabModel {
        id: memory
        employeeId: root.employeeId
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 26 + 48
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: Math.max(0, Math.min(820, flick.width - 56))
            x: Math.round((flick.width - width) / 2)
            y: 26
            spacing: 22

            // Who remembers.
            Row {
                width: parent.width
                spacing: 16
                Rectangle {
                    width: 48
                    height: 48
                    radius: 24
                    color: Qt.hsva(memory.hue, 0.45, 0.85, 0.18)
                    SymbolIcon {
                        anchors.centerIn: parent
                        symbol: "brain.head.profile"
                        size: 20
                        font.weight: Font.Medium
                        color: Qt.hsva(memory.hue, 0.55, 0.75, 1)
                    }
                }
                Column {
                    width: parent.width - 64
                    spacing: 5
                    Text {
                        objectName: "memoryTitle"
                        width: parent.width
                        text: memory.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.font(20, Font.DemiBold)
                        color: root.primary
                    }
                    Text {
                        width: parent.width
                        text: memory.intro
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.font(13)
                        color: root.secondary
                    }
                }
            }

            // The shelves and the search.
            Column {
                width: parent.width
                spacing: 10
                // The search stands beside the shelves while the widest shelf fits beside it,
                // else on a line of its own under them; the shelves wrap in the room they get
                // and a shelf wider than that room shortens its name.
                Item {
                    id: shelfBar
                    width: parent.width
                    readonly property real widest: {
                        let most = 0
                        for (let i = 0; i < shelfChips.count; ++i) {
                            const chip = shelfChips.itemAt(i)
                            if (chip) most = Math.max(most, chip.implicitWidth)
                        }
                        return most
                    }
                    readonly property bool searchBeside: width - searchBox.implicitWidth - 8 >= widest
                    implicitHeight: searchBeside ? Math.max(shelfFlow.implicitHeight, searchBox.height)
                                                 : shelfFlow.implicitHeight + 8 + searchBox.height
                    height: implicitHeight
                    Flow {
                        id: shelfFlow
                        width: shelfBar.searchBeside ? shelfBar.width - searchBox.width - 8 : shelfBar.width
                        spacing: 8
                        Repeater {
                            id: shelfChips
                            model: memory.shelves
                            delegate: Rectangle {
                                id: chip
                                required property string key
                                required property string symbol
                                required property string label
                                required property int count
                                required property bool selected
                                objectName: "memoryShelf_" + key
                                implicitWidth: shelfIcon.implicitWidth + 6 + shelfLabel.implicitWidth
                                               + (shelfCount.visible ? 6 + shelfCount.implicitWidth : 0) + 24
                                implicitHeight: 30
                                width: Math.min(implicitWidth, shelfFlow.width)
                                radius: 15
                                color: root.tint(selected ? 0.10 : 0.04)
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    SymbolIcon {
                                        id: shelfIcon
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: chip.symbol
                                        size: 11
                                        font.weight: Font.DemiBold
                                        color: chip.selected ? root.primary : root.secondary
                                    }
                                    Text {
                                        id: shelfLabel
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.max(0, Math.min(implicitWidth, chip.width - chip.implicitWidth + implicitWidth))
                                        text: chip.label
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        font: Tokens.font(12.5, chip.selected ? Font.DemiBold : Font.Medium)
                                        color: chip.selected ? root.primary : root.secondary
                                    }
                                    Text {
                                        id: shelfCount
                                        objectName: "memoryShelfCount"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: chip.count > 0
                                        text: chip.count
                                        textFormat: Text.PlainText
                                        font.family: Tokens.monoFamily
                                        font.pixelSize: 12
                                        color: root.tertiary
                                    }
                                }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                TapHandler { onTapped: memory.shelf = chip.key }
                            }
                        }
                    }
                    Rectangle {
                        id: searchBox
                        x: shelfBar.searchBeside ? shelfBar.width - width : 0
                        y: shelfBar.searchBeside ? Math.max(0, (shelfFlow.implicitHeight - height) / 2) : shelfFlow.implicitHeight + 8
                        implicitWidth: searchRow.implicitWidth + 20
                        width: Math.min(implicitWidth, shelfBar.width)
                        height: 30
                        radius: 15
                        clip: true
                        color: root.tint(0.04)
                        Row {
                            id: searchRow
                            anchors.verticalCenter: parent.verticalCenter
                            x: 10
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "magnifyingglass"
                                size: 11
                                color: root.tertiary
                            }
                            PlainTextField {
                                id: search
                                objectName: "memorySearch"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 130
                                padding: 0
                                background: null
                                font: Tokens.font(12.5)
                                color: root.primary
                                placeholderText: "Search"
                                placeholderTextColor: root.tertiary
                                selectByMouse: true
                                text: memory.query
                                onTextChanged: if (text !== memory.query) memory.query = text
                            }
                        }
                    }
                }
                Text {
                    objectName: "memoryExplainer"
                    width: parent.width
                    text: memory.explainer
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(12)
                    color: root.tertiary
                }
            }

            // Teaching a memory.
            Rectangle {
                objectName: "memoryComposer"
                width: parent.width
                height: composerColumn.implicitHeight + 23
                radius: 12
                color: root.tint(0.045)
                border.width: 1
                border.color: root.tint(field.activeFocus ? 0.16 : 0.08)
                Behavior on border.color { ColorAnimation { duration: Tokens.quick.duration } }

                Column {
                    id: composerColumn
                    x: 14
                    y: 13
                    width: parent.width - 28
                    spacing: 10

                    ScrollView {
                        width: parent.width
                        readonly property real lineHeight: field.font.pixelSize + 5
                        height: Math.min(field.implicitHeight, 5 * lineHeight)
                        // The text wraps: a horizontal bar would only lie over a one-line field.
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                        PlainTextArea {
                            id: field
                            objectName: "memoryComposerField"
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            padding: 0
                            background: null
                            font: Tokens.font(13.5)
                            color: root.primary
                            selectByMouse: true
                            placeholderText: memory.placeholder
                            placeholderTextColor: root.tint(0.35)
                            text: memory.newText
                            onTextChanged: if (text !== memory.newText) memory.newText = text
                            Keys.priority: Keys.BeforeItem
                            Keys.onPressed: event => {
                                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                                event.accepted = true
                                if (event.modifiers & Qt.ShiftModifier) field.insert(field.cursorPosition, "\n")
                                else memory.add()
                            }
                        }
                    }

                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Flow {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.preferredHeight: implicitHeight
                            spacing: 6
                            Repeater {
                                model: memory.kinds
                                delegate: Rectangle {
                                    id: kindChip
                                    required property var modelData
                                    readonly property bool selected: memory.kind === modelData.kind
                                    objectName: "memoryKind_" + modelData.kind
                                    implicitWidth: kindLabel.implicitWidth + 18
                                    implicitHeight: 24
                                    radius: 12
                                    color: selected ? root.tint(0.10) : "transparent"
                                    Text {
                                        id: kindLabel
                                        anchors.centerIn: parent
                                        text: kindChip.modelData.label
                                        textFormat: Text.PlainText
                                        font: Tokens.font(11.5, kindChip.selected ? Font.DemiBold : Font.Medium)
                                        color: kindChip.selected ? root.primary : root.secondary
                                    }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    TapHandler { onTapped: memory.kind = kindChip.modelData.kind }
                                }
                            }
                        }
                        ProfileFilledButton {
                            objectName: "memoryRemember"
                            text: "Remember"
                            enabled: memory.canRemember
                            onClicked: memory.add()
                        }
                    }
                }
            }

            // The memories, group by group; each row draws its part of its group's card.
            Column {
                objectName: "memoryList"
                width: parent.width
                visible: !memory.empty
                Repeater {
                    model: memory.rows
                    delegate: MemoryRow {
                        width: column.width
                        tab: memory
                    }
                }
            }

            Column {
                objectName: "memoryEmpty"
                width: parent.width
                visible: memory.empty
                topPadding: 36
                bottomPadding: 36
                spacing: 8
                Text {
                    objectName: "memoryEmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: memory.emptyTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(15, Font.DemiBold)
                    color: root.primary
                }
                Text {
                    objectName: "memoryEmptyHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(380, parent.width)
                    visible: memory.emptyHint !== ""
                    horizontalAlignment: Text.AlignHCenter
                    text: memory.emptyHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.font(13)
                    color: root.secondary
                }
            }

            RowLayout {
                width: parent.width
                spacing: 4
                Text {
                    Layout.leftMargin: 4
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    wrapMode: Text.Wrap
                    text: "Also kept as a markdown file the team can read and edit; changes there sync back here."
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: root.tertiary
                }
                ProfileTextButton {
                    objectName: "memoryOpenFile"
                    text: "Open file"
                    size: 11.5
                    onClicked: memory.openMirrorFile()
                }
                Item { Layout.fillWidth: true; Layout.rightMargin: 4; implicitHeight: 1 }
            }
        }
    }
}
