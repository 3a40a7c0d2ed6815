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
    // The pills under the name when the line has no room for them (as a hire's line).
    readonly property bool stacked: line.width < 26 + 150 + 60 + 8 + pills.implicitWidth + 22 + 5 * 10
    height: stacked ? 74 : 44

    DropHighlight { team: row.team; key: "chief" }

    RowLayout {
        id: line
        x: 10
        width: row.width - 20
        height: 44
        spacing: 10

        AvatarView {
            size: 26
            name: row.name
            avatar: ({ hue: 0.72, glyphSeed: "chief-of-staff" })
        }
        PlainTextField {
            id: field
            objectName: "chiefName"
            // On a short line the name takes what it needs, so the role shows too.
            Layout.preferredWidth: row.stacked ? Math.min(150, Math.max(60, contentWidth + 12)) : 150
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
            objectName: "chiefRole"
            text: "Chief of Staff \u00B7 reports to you"
            font: Tokens.font(12)
            color: ThemePalette.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.minimumWidth: 0
            // Whole points: a width rounded down from the text's own would shorten it.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Item {
            id: pillsSlot
            visible: !row.stacked
            Layout.preferredWidth: pills.implicitWidth
            Layout.preferredHeight: 26
        }
        // Where a hire's line has its remove button, so the pills stand in one column.
        Item { Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
    }

    Row {
        id: pills
        x: row.stacked ? line.x + field.x : line.x + pillsSlot.x
        y: row.stacked ? 40 : (44 - height) / 2
        spacing: 10
        AppsPill {
            selection: row.apps
            onSelectionEdited: (apps) => row.team.setApps("chief", apps)
        }
        BrainPill {
            objectName: "chiefBrain"
            width: 168
            model: row.model
            effort: row.effort
            fast: row.fast
            onModelChosen: (m) => row.team.chooseModel("chief", m)
            onEffortChosen: (e) => row.team.chooseEffort("chief", e)
            onFastChosen: (on) => row.team.setFast("chief", on)
        }
    }
}
