import QtQuick
import QtQuick.Controls
import Didid

// The searchable, keyboard-driven panel of the composer's model chip: type to filter, Down
// and Up move the highlight (wrapping), Enter picks (the first match while searching),
// Escape closes. Below the list the effort bar and the fast-mode row, which save at once and
// leave the panel open. Everything it shows and does is the ModelPanelModel's.
Item {
    id: root
    required property string employeeId
    // A model was picked, or Escape: the opener closes the panel.
    signal dismissed()
    readonly property alias panel: panel
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }

    width: 320
    implicitWidth: 320
    implicitHeight: column.implicitHeight

    ModelPanelModel { id: panel; employeeId: root.employeeId }
    // The keys go on working while the panel is open, whatever had the focus before.
    ModelShortcuts { settings: panel.settings }

    function focusSearch() { search.forceActiveFocus() }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: root.tint(0.1 * 0.5)
    }

    component PanelRow: Item {
        id: row
        required property var modelData
        readonly property bool lit: panel.highlight === modelData.id
        objectName: "modelRow:" + modelData.id
        width: list.width - 12
        height: 28

        Rectangle {
            anchors.fill: parent
            radius: 7
            color: row.lit ? root.tint(0.08) : "transparent"
        }
        Row {
            id: rowContent
            x: 8
            width: parent.width - 16
            height: parent.height
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                symbol: "checkmark"
                size: 10.5
                font.bold: true
                color: ThemePalette.secondary
                opacity: row.modelData.checked ? 1 : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.name
                textFormat: Text.PlainText
                font: Tokens.font(13, row.modelData.checked ? Font.DemiBold : Font.Normal)
                color: root.ink
            }
            SymbolIcon {
                id: rowBolt
                anchors.verticalCenter: parent.verticalCenter
                visible: row.modelData.fast
                symbol: "bolt"
                size: 9.5
                color: root.tint(0.45)
                HoverHandler { id: boltHover }
                PickerToolTip {
                    visible: boltHover.hovered
                    text: "Supports fast mode"
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.modelData.note !== ""
                text: row.modelData.note
                textFormat: Text.PlainText
                maximumLineCount: 1
                font: Tokens.font(12)
                color: root.tint(0.45)
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: row.modelData.shortcut > 0
            text: "Ctrl+Alt+" + row.modelData.shortcut
            textFormat: Text.PlainText
            font: Tokens.font(11)
            color: root.tint(0.25)
        }
        // Moves only: a row the panel opens under a resting pointer is not highlighted.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: panel.hoverRow(row.modelData.id, true)
            onExited: panel.hoverRow(row.modelData.id, false)
            onClicked: {
                panel.pick(row.modelData.id)
                root.dismissed()
            }
        }
    }

    Column {
        id: column
        width: parent.width

        // ---- Search
        Item {
            width: parent.width
            height: 38
            SymbolIcon {
                id: glass
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass"
                size: 12
                color: root.tint(0.45)
            }
            PlainTextField {
                id: search
                objectName: "modelSearch"
                anchors.left: glass.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                background: null
                padding: 0
                placeholderText: "Search models"
                placeholderTextColor: root.tint(0.35)
                color: root.ink
                font: Tokens.font(13)
                focus: true
                onTextChanged: panel.query = text
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Down) {
                        panel.move(1)
                    } else if (event.key === Qt.Key_Up) {
                        panel.move(-1)
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (panel.pickReturn()) root.dismissed()
                    } else if (event.key === Qt.Key_Escape) {
                        root.dismissed()
                    } else {
                        return
                    }
                    event.accepted = true
                }
            }
        }
        Divider {}

        // ---- Models
        Column {
            id: list
            objectName: "modelList"
            width: parent.width
            padding: 6
            spacing: 1

            Repeater {
                model: panel.currentRows
                delegate: PanelRow {}
            }
            Item {
                id: olderToggle
                objectName: "modelOlderToggle"
                visible: !panel.searching
                width: list.width - 12
                height: 26
                Row {
                    x: 8
                    height: parent.height
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        symbol: "chevron.right"
                        size: 9
                        font.bold: true
                        color: ThemePalette.secondary
                        rotation: panel.showOlder ? 90 : 0
                        Behavior on rotation { QuickMotion {} }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Older models"
                        font: Tokens.font(12)
                        color: ThemePalette.secondary
                    }
                }
                TapHandler { onTapped: panel.toggleOlder() }
            }
            Text {
                visible: panel.olderCaption
                leftPadding: 8
                rightPadding: 8
                topPadding: 6
                bottomPadding: 2
                text: "Older models"
                font: Tokens.font(11, Font.Medium)
                color: root.tint(0.45)
            }
            Repeater {
                model: panel.olderRows
                delegate: PanelRow {}
            }
            Text {
                objectName: "modelNoMatch"
                visible: panel.noMatch !== ""
                width: list.width - 12
                height: 30
                leftPadding: 8
                rightPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: panel.noMatch
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Tokens.font(12)
                color: ThemePalette.secondary
            }
        }
        Divider {}

        // ---- Effort and fast mode
        Column {
            width: parent.width
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            spacing: 14

            Column {
                id: effort
                objectName: "modelEffort"
                width: parent.width - 28
                spacing: 8
                Item {
                    width: parent.width
                    height: effortTitle.implicitHeight
                    Text {
                        id: effortTitle
                        text: "Effort"
                        font: Tokens.font(12.5, Font.Medium)
                        color: root.ink
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        visible: panel.hasLevels
                        SymbolIcon {
                            objectName: "modelEffortReset"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: panel.showReset
                            symbol: "arrow.uturn.backward"
                            size: 10
                            font.bold: true
                            color: root.tint(0.45)
                            HoverHandler { id: resetHover }
                            PickerToolTip {
                                visible: resetHover.hovered
                                text: panel.resetTooltip
                            }
                            TapHandler { onTapped: panel.resetEffort() }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "modelEffortLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: panel.shownLabel
                            font: Tokens.font(12, Font.Medium)
                            color: ThemePalette.secondary
                        }
                    }
                }
                Row {
                    id: bar
                    objectName: "modelEffortBar"
                    width: parent.width
                    height: 16
                    spacing: 3
                    HoverHandler {
                        onHoveredChanged: if (!hovered) panel.endPreview()
                    }
                    Repeater {
                        model: 5
                        delegate: Item {
                            id: segment
                            required property int index
                            readonly property var seg: panel.segments.length === 5 ? panel.segments[index] : null
                            objectName: seg ? "modelEffort:" + seg.level : ""
                            width: (bar.width - 4 * bar.spacing) / 5
                            height: 16
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: 5
                                radius: 2.5
                                color: root.tint(!segment.seg ? 0.04
                                                 : segment.seg.filled ? (panel.previewEffort === "" ? 0.62 : 0.4)
                                                 : segment.seg.available ? 0.12 : 0.04)
                                Behavior on color { QuickMotion {} }
                            }
                            HoverHandler {
                                id: segHover
                                onHoveredChanged: if (hovered && segment.seg) panel.previewLevel(segment.seg.level)
                            }
                            PickerToolTip {
                                visible: segHover.hovered && !!segment.seg
                                text: segment.seg ? segment.seg.tooltip || segment.seg.label : ""
                            }
                            TapHandler {
                                onTapped: if (segment.seg) panel.clickLevel(segment.seg.level)
                            }
                        }
                    }
                }
                Text {
                    objectName: "modelEffortLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: panel.effortLine
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: root.tint(0.45)
                }
            }

            Item {
                id: fastRow
                objectName: "modelFast"
                width: parent.width - 28
                height: Math.max(fastText.implicitHeight, fastSwitch.implicitHeight)
                opacity: panel.fastSupported ? 1 : 0.7
                Column {
                    id: fastText
                    width: parent.width - fastSide.width - 8
                    spacing: 2
                    Row {
                        spacing: 5
                        Text {
                            text: "Fast mode"
                            font: Tokens.font(12.5, Font.Medium)
                            color: root.ink
                        }
                        SymbolIcon {
                            objectName: "modelFastSymbol"
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: panel.fastSymbol
                            size: 10
                            font.bold: true
                            color: panel.fastStrong ? ThemePalette.secondary : root.tint(0.25)
                        }
                    }
                    Text {
                        objectName: "modelFastSubtitle"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: panel.fastSubtitle
                        textFormat: Text.PlainText
                        font: Tokens.font(11.5)
                        color: root.tint(0.45)
                    }
                }
                Row {
                    id: fastSide
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: panel.fastSupported
                        text: "Ctrl+Alt+B"
                        font: Tokens.font(11)
                        color: root.tint(0.25)
                    }
                    PickerSwitch {
                        id: fastSwitch
                        objectName: "modelFastSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: panel.fastOn
                        enabled: panel.fastSupported
                        onToggled: {
                            panel.setFast(checked)
                            checked = Qt.binding(() => panel.fastOn)
                        }
                    }
                }
            }
        }
        Divider {}

        // ---- Footer
        Item {
            width: parent.width
            height: 32
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text {
                    objectName: "modelFooterNote"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: panel.footerNote !== ""
                    text: panel.footerNote
                    textFormat: Text.PlainText
                    font: Tokens.font(11)
                    color: root.tint(0.45)
                }
                KeyHint { visible: panel.footerNote === ""; keys: "\u2191\u2193"; label: "choose" }
                KeyHint { visible: panel.footerNote === ""; keys: "Enter"; label: "select" }
            }
            KeyHint {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                keys: "Ctrl+Alt+E"
                label: "cycle effort"
            }
        }
    }
}
