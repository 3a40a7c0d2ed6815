import QtQuick
import Didid

// The command palette: a dimmed backdrop and a floating panel with the search field, the
// rows and the key hints. Place it over the whole window; it shows itself while
// AppModel.showCommandBar is true (scale from 0.97 and fade, ease-out 0.18 s).
Item {
    id: root
    objectName: "commandBar"
    anchors.fill: parent

    readonly property bool shown: AppModel.showCommandBar
    // Escape in the search field: the window's Escape chain runs where the shell is known.
    signal escaped()
    // The platform's primary and secondary label colours and its window background.
    readonly property color primary: ThemePalette.primary
    readonly property color secondary: ThemePalette.secondary
    readonly property color windowBackground: ThemePalette.current.windowBackground

    visible: opacity > 0
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.97
    readonly property var fade: Motion.enabled, Motion.easeOut(0.18)
    Behavior on opacity { NumberAnimation { duration: root.fade.duration; easing: root.fade.easing } }
    Behavior on scale { NumberAnimation { duration: root.fade.duration; easing: root.fade.easing } }

    CommandBarModel { id: bar }

    // The field holds the focus only while the palette shows: a hidden focused field would
    // keep blinking its cursor and drawing the window.
    onShownChanged: if (shown) field.forceActiveFocus(); else field.focus = false
    Component.onCompleted: if (shown) field.forceActiveFocus()

    Connections {
        target: bar
        function onSelectionChanged() { list.positionViewAtIndex(bar.selection, ListView.Center) }
        function onQueryChanged() {
            if (field.text !== bar.query) {
                field.text = bar.query
                field.cursorPosition = field.text.length
            }
            list.positionViewAtBeginning()
        }
    }

    // Backdrop: a click closes the palette.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.18)
        MouseArea {
            anchors.fill: parent
            onClicked: bar.close()
        }
    }

    // A soft shadow, black at 0.3 blurred over 30 points, 12 below the panel: a blurred
    // rounded rectangle drawn once (45 of margin round a corner radius of 20), stretched.
    BorderImage {
        source: "qrc:/Didid/resources/palette/shadow.png"
        x: panel.x - 45
        y: panel.y + 12 - 45
        width: panel.width + 90
        height: panel.height + 90
        border.left: 65
        border.right: 65
        border.top: 65
        border.bottom: 65
        smooth: true
    }

    Rectangle {
        id: panel
        width: 660
        height: column.implicitHeight
        x: Math.round((root.width - width) / 2)
        y: 96
        radius: 20
        // The window colour at 0.94 over an opaque stand-in for the blurring material.
        color: Qt.tint(root.windowBackground, Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.02))
        border.width: 1
        border.color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.12)

        // Clicks inside the panel but outside a row do nothing.
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            width: parent.width

            // Search row.
            Item {
                width: parent.width
                height: 56
                SymbolIcon {
                    id: icon
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: bar.queryIcon
                    size: 16
                    color: root.secondary
                }
                TextInput {
                    id: field
                    anchors.left: icon.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    font: Tokens.font(18)
                    color: root.primary
                    selectionColor: ThemePalette.accent
                    clip: true
                    onTextEdited: bar.query = text
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Down) {
                            bar.move(1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Up) {
                            bar.move(-1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Escape) {
                            // The window's Escape chain: the palette closes together with
                            // the wizards behind it.
                            root.escaped()
                            bar.close()
                            event.accepted = true
                        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
                            bar.run((event.modifiers & Qt.ControlModifier) !== 0)
                            event.accepted = true
                        }
                    }
                    Text {
                        anchors.fill: parent
                        visible: field.text.length === 0
                        text: "Search, @name to message, /task to create…"
                        font: field.font
                        color: root.secondary
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.06)
            }

            // Rows.
            ListView {
                id: list
                width: parent.width
                height: Math.min(contentHeight + 16, 420)
                topMargin: 8
                bottomMargin: 8
                leftMargin: 8
                rightMargin: 8
                spacing: 2
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: bar.rows
                currentIndex: bar.selection
                highlightFollowsCurrentItem: false
                visible: bar.count > 0

                delegate: Item {
                    id: row
                    required property int index
                    required property string rowId
                    required property string symbol
                    required property string title
                    required property string subtitle
                    required property bool hasAvatar
                    required property string avatarName
                    required property var avatar
                    required property string avatarStatus
                    readonly property bool selected: index === bar.selection

                    width: list.width - 16
                    height: 44

                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: row.selected ? Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.1) : "transparent"
                    }

                    Item {
                        id: mark
                        x: 10
                        width: 26
                        height: parent.height

                        SymbolIcon {
                            anchors.centerIn: parent
                            visible: !row.hasAvatar
                            symbol: row.symbol
                            size: 14
                            color: root.secondary
                        }

                        StatusAvatar {
                            visible: row.hasAvatar
                            anchors.centerIn: parent
                            name: row.avatarName
                            avatar: row.avatar
                            status: row.avatarStatus
                            size: 22
                        }
                    }

                    Column {
                        anchors.left: mark.right
                        anchors.leftMargin: 12
                        anchors.right: returnMark.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: row.title
                            font: Tokens.font(13.5, Font.Medium)
                            color: root.primary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: parent.width
                            visible: row.subtitle.length > 0
                            text: row.subtitle
                            font: Tokens.font(11.5)
                            color: root.secondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }

                    SymbolIcon {
                        id: returnMark
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.selected
                        symbol: "return"
                        size: 11
                        color: root.secondary
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: bar.click(row.index)
                    }
                }
            }

            Text {
                visible: bar.count === 0
                padding: 18
                text: "No matches"
                font: Tokens.font(13)
                color: root.secondary
            }

            // Key hints.
            Item {
                width: parent.width
                height: hints.implicitHeight + 18

                Row {
                    id: hints
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Repeater {
                        model: [["Enter", "open"], ["Ctrl+Enter", "split view"], ["@", "message"], ["/task", "create"]]
                        delegate: KeyHint {
                            required property var modelData
                            key: modelData[0]
                            label: modelData[1]
                        }
                    }
                }
                KeyHint {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    key: "Esc"
                    label: "close"
                }
            }
        }
    }

    component KeyHint: Row {
        property string key
        property string label
        spacing: 4
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: keyText.implicitWidth + 10
            height: keyText.implicitHeight + 3
            radius: 4
            color: Qt.rgba(root.primary.r, root.primary.g, root.primary.b, 0.08)
            Text {
                id: keyText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: parent.parent.key
                font: Tokens.font(10.5, Font.DemiBold)
                color: root.secondary
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            font: Tokens.font(11)
            color: root.secondary
        }
    }
}
