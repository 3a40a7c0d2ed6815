import QtQuick
import QtQuick.Controls
import Didid

// The line that closes a level of the first-hires outline. Closed, a quiet "Add …" line;
// open (the step's `adding` holds this row's key), a search over the hireable roles whose
// pick adds a hire under the level's leader through the step.
Column {
    id: row
    property FirstHiresModel step
    property string rowKey
    property int depth: 1
    // The leader's hire id; "" at the chief's level.
    property string leaderId
    property string leaderName
    property string department

    readonly property bool open: step !== null && step.adding === rowKey
    readonly property color primary: ThemePalette.primary
    readonly property color tertiary: Qt.rgba(primary.r, primary.g, primary.b, 0.45)

    spacing: 2

    AddRowSearch {
        id: search
        depth: row.depth
        leader: row.leaderName
        department: row.department
    }

    onOpenChanged: {
        if (!open) return
        search.reset()
        field.forceActiveFocus()
    }

    function close() {
        row.step.adding = ""
        search.query = ""
    }

    function pick(index) {
        const role = search.roleAt(index)
        if (role < 0) return
        row.step.add(role, row.leaderId)
        close()
    }

    Item {
        width: row.width
        height: 34

        Row {
            x: 10
            height: parent.height
            spacing: 10

            Guides { depth: row.depth; height: 34 }

            Item {
                objectName: "addRowButton"
                visible: !row.open
                width: closedLine.implicitWidth
                height: 34
                Row {
                    id: closedLine
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SymbolIcon {
                        width: 24
                        symbol: "plus"
                        size: 10.5
                        font.weight: Font.DemiBold
                        color: row.tertiary
                    }
                    Text {
                        objectName: "addRowLabel"
                        text: search.label
                        textFormat: Text.PlainText
                        color: row.tertiary
                        font: Tokens.font(12.5)
                    }
                }
                TapHandler { onTapped: row.step.adding = row.rowKey }
            }

            SymbolIcon {
                visible: row.open
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                symbol: "magnifyingglass"
                size: 11
                color: row.tertiary
            }

            PlainTextField {
                id: field
                objectName: "addRowField"
                visible: row.open
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(120, row.width - row.depth * 24 - 140)
                padding: 0
                background: Item {}
                font: Tokens.font(13)
                color: row.primary
                text: search.query
                onTextEdited: search.query = text
                // Return picks from the list here, it does not press the wizard's primary.
                Keys.onShortcutOverride: event => {
                    event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                }
                Keys.onDownPressed: search.down()
                Keys.onUpPressed: search.up()
                Keys.onReturnPressed: row.pick(search.highlighted)
                Keys.onEnterPressed: row.pick(search.highlighted)
                Keys.onEscapePressed: row.close()
                FieldPlaceholder { text: "A role, like engineer or designer" }
            }

            Text {
                objectName: "addRowCancel"
                visible: row.open
                anchors.verticalCenter: parent.verticalCenter
                text: "Cancel"
                color: row.tertiary
                font: Tokens.font(11.5)
                TapHandler { onTapped: row.close() }
            }
        }
    }

    Column {
        objectName: "addRowResults"
        // Fades in from its top edge as the row opens.
        opacity: row.open ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { QuickMotion {} }
        transform: Translate {
            y: row.open ? 0 : -6
            Behavior on y { QuickMotion {} }
        }
        x: row.depth * 24 + 10
        width: row.width - x
        bottomPadding: 4

        Repeater {
            model: row.open ? search.matches : []

            delegate: Item {
                id: result
                required property var modelData
                required property int index
                objectName: "addRowResult-" + index
                width: parent.width
                height: 30

                Rectangle {
                    anchors.fill: parent
                    radius: 7
                    color: search.highlighted === result.index
                           ? Qt.rgba(row.primary.r, row.primary.g, row.primary.b, 0.08) : "transparent"
                }
                Row {
                    x: 10
                    width: parent.width - 20
                    height: parent.height
                    spacing: 10
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        symbol: result.modelData.symbol
                        size: 10.5
                        font.weight: Font.Medium
                        color: ThemePalette.secondary
                    }
                    Text {
                        id: title
                        objectName: "addRowResultTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: result.modelData.title
                        textFormat: Text.PlainText
                        color: row.primary
                        font: Tokens.font(12.5, Font.Medium)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - 24 - title.implicitWidth - dept.implicitWidth - 36)
                        text: result.modelData.owns
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: row.tertiary
                        font: Tokens.font(11.5)
                    }
                }
                Text {
                    id: dept
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: result.modelData.department
                    textFormat: Text.PlainText
                    color: row.tertiary
                    font: Tokens.font(11)
                }
                HoverHandler { onHoveredChanged: if (hovered) search.highlighted = result.index }
                TapHandler { onTapped: row.pick(result.index) }
            }
        }

        Text {
            objectName: "addRowEmpty"
            visible: row.open && search.matches.length === 0
            padding: 10
            width: parent.width
            wrapMode: Text.WordWrap
            text: "No role like that. You can hire anyone later; the designer drafts them for you."
            color: row.tertiary
            font: Tokens.font(11.5)
        }
    }
}
