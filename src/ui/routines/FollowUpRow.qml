import QtQuick
import QtQuick.Controls
import Didid

// One pending follow-up an employee set for itself: its name, whom it wakes, its note,
// when it fires, and cancel (at once, nothing asked).
HoverRow {
    id: row
    objectName: "followUpRow"
    required property var page
    required property string routineId
    required property string name
    required property string targetKind
    required property string targetEmployeeId
    required property string targetName
    required property string targetSymbol
    required property string note
    required property string when
    required property string whenTip
    required property bool busy

    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    implicitHeight: body.implicitHeight + 18

    Item {
        width: row.width
        height: row.implicitHeight
        SymbolIcon {
            x: 10
            y: 9 + 2
            width: 18
            symbol: "alarm"
            size: 12
            color: ThemePalette.secondary
        }
        Column {
            id: body
            x: 40
            y: 9
            width: parent.width - x - when.width - cancel.width - 40
            spacing: 4
            Row {
                spacing: 7
                Text {
                    objectName: "followUpName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    textFormat: Text.PlainText
                    font: Tokens.font(13, Font.Medium)
                    color: ThemePalette.primary
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, body.width - 120)
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "\u00b7"; color: row.tertiary; font: Tokens.font(12) }
                RoutineTarget {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: row.targetKind
                    employeeId: row.targetEmployeeId
                    name: row.targetName
                    symbol: row.targetSymbol
                }
            }
            TextEdit {
                objectName: "followUpNote"
                width: body.width
                text: row.note
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Tokens.font(12)
                color: ThemePalette.secondary
                // At most two lines.
                height: Math.min(implicitHeight, 2 * (font.pixelSize * 1.35) + 2)
                clip: true
            }
        }
        Text {
            id: when
            objectName: "followUpWhen"
            anchors.right: cancel.left
            anchors.rightMargin: 12
            y: 11
            visible: row.when !== ""
            text: row.when
            textFormat: Text.PlainText
            font: Tokens.font(11.5)
            color: ThemePalette.secondary
            HoverHandler { id: whenHover }
            PlainTip.visible: whenHover.hovered && row.whenTip !== ""
            PlainTip.text: row.whenTip
        }
        RoutineIconButton {
            id: cancel
            objectName: "followUpCancel"
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 6
            symbol: "xmark"
            help: "Cancel follow-up"
            onClicked: if (!row.busy) row.page.cancelFollowUp(row.routineId)
        }
    }
}
