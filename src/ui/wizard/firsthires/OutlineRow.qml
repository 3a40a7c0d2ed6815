import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// One proposed hire's line: tree lines, picture, name (typed straight into the draft), role,
// pills and a remove button shown on hover. The line can be dragged onto another line to
// move the hire under that person, and takes drops itself.
Item {
    id: row
    property FirstHiresModel team
    property string hireId
    property int depth: 1
    property string name
    property string seatName
    property string title
    property string owns
    property real hue
    property string model
    property string effort
    property bool fast
    property var apps: []
    property string removeTip
    // Where the drag preview goes while the line is dragged.
    property Item dragLayer

    readonly property bool hovering: hover.hovered
    readonly property color primary: ThemePalette.primary
    readonly property var avatar: ({ hue: row.hue, glyphSeed: row.seatName })
    // The pills beside the name, or on a second line under it when the line has no room
    // for the picture, the name, a little of the role, the pills and the remove button.
    readonly property bool stacked: line.width < 24 + 140 + 60 + 8 + pills.implicitWidth + 22 + 5 * 10
    height: stacked ? 70 : 40

    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: Qt.rgba(row.primary.r, row.primary.g, row.primary.b, row.hovering ? 0.045 : 0)
    }

    DropHighlight { team: row.team; key: row.hireId }

    // The drag source: the whole line, under the controls that take their own clicks.
    MouseArea {
        id: press
        objectName: "rowDragSource"
        anchors.fill: parent
        drag.target: preview
        drag.threshold: 6
        property bool dragged: false
        onPressed: (mouse) => {
            dragged = false
            // The preview's middle under the pointer, where the drop is read.
            preview.x = mouse.x - preview.width / 2
            preview.y = mouse.y - preview.height / 2
        }
        onPositionChanged: if (drag.active) dragged = true
        onReleased: {
            if (dragged) preview.Drag.drop()
            preview.x = 0
            preview.y = 0
        }
    }

    Guides {
        x: 10
        depth: row.depth
        height: row.height
    }

    RowLayout {
        id: line
        x: 10 + row.depth * 24 + 10
        width: row.width - x - 10
        height: 40
        spacing: 10

        AvatarView {
            size: 24
            name: row.name
            avatar: row.avatar
        }
        PlainTextField {
            id: field
            objectName: "hireName"
            // On a short line the name takes what it needs, so the role shows too.
            Layout.preferredWidth: row.stacked ? Math.min(140, Math.max(60, contentWidth + 12)) : 140
            padding: 0
            background: Item {}
            font: Tokens.font(13, Font.Medium)
            color: row.primary
            text: row.name
            // Only typing writes: a field focused and left alone changes nothing.
            onTextEdited: row.team.rename(row.hireId, text)
            FieldPlaceholder { text: "Name" }
        }
        Text {
            objectName: "hireTitle"
            text: row.title
            textFormat: Text.PlainText
            font: Tokens.font(12)
            color: ThemePalette.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.minimumWidth: 0
            // Whole points: a width rounded down from the text's own would shorten it.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.fillWidth: true
            HoverHandler { id: titleHover }
            PickerToolTip {
                visible: titleHover.hovered && row.owns.length > 0
                text: row.owns
                delay: 600
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        // The pills' place on the line when they fit there.
        Item {
            id: pillsSlot
            visible: !row.stacked
            Layout.preferredWidth: pills.implicitWidth
            Layout.preferredHeight: 26
        }
        Item {
            objectName: "removeHire"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            opacity: row.hovering ? 1 : 0
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "xmark"
                size: 9
                font.weight: Font.Bold
                color: ThemePalette.secondary
            }
            MouseArea {
                id: removeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.team.remove(row.hireId)
            }
            PickerToolTip {
                visible: removeArea.containsMouse
                text: row.removeTip
                delay: 600
            }
        }
    }

    Row {
        id: pills
        x: row.stacked ? line.x + field.x : line.x + pillsSlot.x
        y: row.stacked ? 36 : (40 - height) / 2
        spacing: 10
        AppsPill {
            selection: row.apps
            onSelectionEdited: (apps) => row.team.setApps(row.hireId, apps)
        }
        BrainPill {
            objectName: "hireBrain"
            width: 168
            model: row.model
            effort: row.effort
            fast: row.fast
            onModelChosen: (m) => row.team.chooseModel(row.hireId, m)
            onEffortChosen: (e) => row.team.chooseEffort(row.hireId, e)
            onFastChosen: (on) => row.team.setFast(row.hireId, on)
        }
    }

    // What follows the pointer: the person's picture and name on a capsule.
    Rectangle {
        id: preview
        objectName: "hireDragPreview"
        readonly property string dragHireId: row.hireId
        visible: press.drag.active
        width: previewRow.implicitWidth + 20
        height: 32
        radius: height / 2
        color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g,
                       ThemePalette.current.windowBackground.b, 0.85)
        border.color: Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.1)
        Drag.active: press.drag.active
        Drag.dragType: Drag.Internal
        Drag.keys: ["text/plain"]
        Drag.mimeData: ({ "text/plain": row.hireId })
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        Row {
            id: previewRow
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            AvatarView {
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                name: row.name
                avatar: row.avatar
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.name
                textFormat: Text.PlainText
                font: Tokens.font(12.5, Font.Medium)
                color: row.primary
            }
        }
        states: State {
            when: press.drag.active
            ParentChange { target: preview; parent: row.dragLayer ? row.dragLayer : row }
        }
    }
}
