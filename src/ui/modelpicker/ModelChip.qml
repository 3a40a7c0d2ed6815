import QtQuick
import QtQuick.Controls
import Didid

// A model choice on one line (model, effort, a bolt while fast mode is on); when editable a
// click opens the configurator below it. Like the configurator it saves nothing: the owner
// binds the three values and takes the edited signals.
Item {
    id: root
    property string model
    property string effort
    property bool fast
    property bool editable: true
    signal modelEdited(string model)
    signal effortEdited(string effort)
    signal fastEdited(bool fast)

    readonly property bool showing: popup.visible
    readonly property color ink: ThemePalette.primary
    function tint(a) { return Qt.rgba(ink.r, ink.g, ink.b, a) }

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28

    ModelConfiguratorModel {
        id: chipText
        model: root.model
        effort: root.effort
        fast: root.fast
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.tint(0.07)
    }
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "cpu"
            size: 11
            color: ThemePalette.secondary
        }
        Text {
            objectName: "modelChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chipText.label
            textFormat: Text.PlainText
            font: Tokens.font(12.5, Font.Medium)
            color: root.ink
        }
        SymbolIcon {
            objectName: "modelChipBolt"
            anchors.verticalCenter: parent.verticalCenter
            visible: chipText.fastShownOn
            symbol: "bolt.fill"
            size: 10
            color: root.ink
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.editable
            symbol: "chevron.down"
            size: 8
            font.bold: true
            color: root.tint(0.45)
        }
    }
    TapHandler {
        onTapped: if (root.editable) popup.visible ? popup.close() : popup.open()
    }

    PlainPopup {
        id: popup
        objectName: "modelChipPopup"
        y: root.height + 6
        padding: 18
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 12
            color: ThemePalette.current.windowBackground
            border.color: root.tint(0.12)
        }
        contentItem: Loader {
            // Made anew at each opening: older models folded, no preview.
            active: popup.visible
            sourceComponent: ModelConfigurator {
                width: 380
                model: root.model
                effort: root.effort
                fast: root.fast
                onModelEdited: m => root.modelEdited(m)
                onEffortEdited: e => root.effortEdited(e)
                onFastEdited: f => root.fastEdited(f)
            }
        }
    }
}
