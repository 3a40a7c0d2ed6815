import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The chief of staff's line at the top of the outline: the chief's own name and model
// fields of the draft, and a drop target that moves a dragged person to the top level.
Item {
    id: row
    property FirstHiresModel team
    property string name
    property string model
    property string effort
    property bool fast
    property var apps: []

    readonly property color primary: ThemePalette.primary
    height: 44

    DropHighlight { team: row.team; key: "chief" }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        AvatarView {
            size: 26
            name: row.name
            avatar: ({ hue: 0.72, glyphSeed: "chief-of-staff" })
        }
        PlainTextField {
            id: field
            objectName: "chiefName"
            Layout.preferredWidth: 150
            padding: 0
            background: Item {}
            font: Tokens.font(13, Font.DemiBold)
            color: row.primary
            text: row.name
            // Only typing writes: a field focused and left alone changes nothing.
            onTextEdited: row.team.setChiefName(text)
            FieldPlaceholder { text: "Name" }
        }
        Text {
            text: "Chief of Staff \u00B7 reports to you"
            font: Tokens.font(12)
            color: ThemePalette.secondary
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        AppsPill {
            selection: row.apps
            onSelectionEdited: (apps) => row.team.setApps("chief", apps)
        }
        BrainPill {
            objectName: "chiefBrain"
            Layout.preferredWidth: 168
            model: row.model
            effort: row.effort
            fast: row.fast
            onModelChosen: (m) => row.team.chooseModel("chief", m)
            onEffortChosen: (e) => row.team.chooseEffort("chief", e)
            onFastChosen: (on) => row.team.setFast("chief", on)
        }
        // Where a hire's line has its remove button, so the pills stand in one column.
        Item { Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
    }
}
