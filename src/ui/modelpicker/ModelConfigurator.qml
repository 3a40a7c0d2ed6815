import QtQuick
import QtQuick.Controls
import Didid

// The inline chooser of a model, an effort and fast mode over three values its owner holds:
// the owner binds `model`, `effort` and `fast` and writes back (or saves) what the edited
// signals say. It saves nothing itself.
Item {
    id: root
    property string model
    property string effort
    property bool fast
    signal modelEdited(string model)
    signal effortEdited(string effort)
    signal fastEdited(bool fast)

    readonly property alias configurator: config
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }

    implicitWidth: 380
    implicitHeight: column.implicitHeight

    ModelConfiguratorModel {
        id: config
        model: root.model
        effort: root.effort
        fast: root.fast
        onModelEdited: id => root.modelEdited(id)
        onEffortEdited: e => root.effortEdited(e)
        onFastEdited: f => root.fastEdited(f)
    }

    Column {
        id: column
        width: parent.width
        spacing: 18

        // ---- Models
        Column {
            width: parent.width
            spacing: 8
            Text {
                text: "Model"
                font: Tokens.font(12, Font.Medium)
                color: ThemePalette.secondary
            }
            Grid {
                id: grid
                objectName: "configuratorTiles"
                width: parent.width
                columns: 2
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: config.tiles
                    delegate: Item {
                        id: tile
                        required property var modelData
                        objectName: "configuratorTile:" + modelData.id
                        width: (grid.width - grid.columnSpacing) / 2
                        height: 46
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: root.tint(tile.modelData.selected ? 0.09 : 0.035)
                            border.width: tile.modelData.selected ? 1.2 : 1
                            border.color: root.tint(tile.modelData.selected ? 0.4 : 0.07)
                        }
                        Column {
                            x: 11
                            width: parent.width - 22 - (check.visible ? check.width + 8 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Row {
                                spacing: 5
                                Text {
                                    text: tile.modelData.name
                                    textFormat: Text.PlainText
                                    font: Tokens.font(13, tile.modelData.selected ? Font.DemiBold : Font.Medium)
                                    color: root.ink
                                }
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: tile.modelData.fast
                                    symbol: "bolt.fill"
                                    size: 8.5
                                    color: root.tint(0.45)
                                }
                            }
                            Text {
                                width: parent.width
                                text: tile.modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Tokens.font(11)
                                color: ThemePalette.secondary
                            }
                        }
                        SymbolIcon {
                            id: check
                            anchors.right: parent.right
                            anchors.rightMargin: 11
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.modelData.selected
                            symbol: "checkmark.circle.fill"
                            size: 14
                            color: root.tint(0.8)
                        }
                        TapHandler { onTapped: config.chooseModel(tile.modelData.id) }
                    }
                }
            }
            Item {
                objectName: "configuratorOlder"
                width: olderRow.implicitWidth
                height: olderRow.implicitHeight
                Row {
                    id: olderRow
                    spacing: 5
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.right"
                        size: 8.5
                        font.bold: true
                        color: root.tint(0.45)
                        rotation: config.showOlder ? 90 : 0
                        Behavior on rotation { SpringMotion {} }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: config.showOlder ? "Hide older models" : "Older models"
                        font: Tokens.font(11.5, Font.Medium)
                        color: root.tint(0.45)
                    }
                }
                TapHandler { onTapped: config.toggleOlder() }
            }
        }

        // ---- Effort
        Column {
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: effortCaption.implicitHeight
                Text {
                    id: effortCaption
                    text: "Effort"
                    font: Tokens.font(12, Font.Medium)
                    color: ThemePalette.secondary
                }
                Text {
                    objectName: "configuratorUseDefault"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: config.showUseDefault
                    text: "Use default"
                    font: Tokens.font(11, Font.Medium)
                    color: root.tint(0.45)
                    TapHandler { onTapped: config.useDefault() }
                }
            }
            Row {
                id: segments
                objectName: "configuratorSegments"
                visible: config.hasLevels
                width: parent.width
                spacing: 6
                Repeater {
                    model: 5
                    delegate: Item {
                        id: segment
                        required property int index
                        readonly property var seg: config.segments.length === 5 ? config.segments[index] : null
                        objectName: seg ? "configuratorEffort:" + seg.level : ""
                        width: (segments.width - 4 * segments.spacing) / 5
                        height: segColumn.implicitHeight
                        Column {
                            id: segColumn
                            width: parent.width
                            spacing: 6
                            Rectangle {
                                width: parent.width
                                height: 6
                                radius: 3
                                color: root.tint(!segment.seg ? 0.04 : segment.seg.filled ? 0.75
                                                 : segment.seg.available ? 0.12 : 0.04)
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: segment.seg ? segment.seg.label : ""
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Math.floor(11 * 0.85)
                                maximumLineCount: 1
                                font: Tokens.font(11, segment.seg && segment.seg.emphasised ? Font.DemiBold : Font.Normal)
                                color: !segment.seg || !segment.seg.available ? root.tint(0.25)
                                       : segment.seg.emphasised ? root.ink : ThemePalette.secondary
                            }
                        }
                        HoverHandler {
                            id: segHover
                            onHoveredChanged: if (segment.seg) config.hoverLevel(segment.seg.level, hovered)
                        }
                        PickerToolTip {
                            visible: segHover.hovered && !!segment.seg
                            text: segment.seg ? segment.seg.tooltip : ""
                        }
                        TapHandler { onTapped: if (segment.seg) config.clickLevel(segment.seg.level) }
                    }
                }
            }
            Text {
                objectName: "configuratorEffortLine"
                width: parent.width
                wrapMode: Text.Wrap
                text: config.effortLine
                textFormat: Text.PlainText
                font: config.hasLevels ? Tokens.font(11.5) : Tokens.font(12)
                color: root.tint(0.45)
            }
        }

        // ---- Fast mode
        Item {
            objectName: "configuratorFast"
            width: parent.width
            height: Math.max(26, fastColumn.implicitHeight)
            opacity: config.fastSupported ? 1 : 0.6
            Rectangle {
                id: boltDisc
                width: 26
                height: 26
                radius: 13
                anchors.verticalCenter: parent.verticalCenter
                color: root.tint(config.fastShownOn ? 0.1 : 0.04)
                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "bolt.fill"
                    size: 12
                    font.bold: true
                    color: config.fastShownOn ? root.ink : root.tint(0.45)
                }
            }
            Column {
                id: fastColumn
                anchors.left: boltDisc.right
                anchors.leftMargin: 10
                anchors.right: fastSwitch.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    text: "Fast mode"
                    font: Tokens.font(13, Font.Medium)
                    color: root.ink
                }
                Text {
                    objectName: "configuratorFastSubtitle"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: config.fastSubtitle
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: root.tint(0.45)
                }
            }
            PickerSwitch {
                id: fastSwitch
                objectName: "configuratorFastSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                trackWidth: 34
                trackHeight: 20
                checked: config.fastShownOn
                enabled: config.fastSupported
                onToggled: {
                    config.switchFast(checked)
                    checked = Qt.binding(() => config.fastShownOn)
                }
            }
        }
    }
}
