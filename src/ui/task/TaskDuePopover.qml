import QtQuick
import QtQuick.Controls
import Didid

// The custom due date: a month calendar and an hour and minute, making one local date and
// time. "Set due date" hands it on and closes; closing otherwise drops it.
PlainPopup {
    id: root
    objectName: "duePopover"
    signal chosen(date at)
    property int year: 2000
    property int month: 0
    property int day: 1
    property int hour: 17
    property int minute: 0
    padding: 14
    // Kept inside the window, also for a control at its right edge.
    margins: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function openAt(at) {
        root.year = at.getFullYear()
        root.month = at.getMonth()
        root.day = at.getDate()
        root.hour = at.getHours()
        root.minute = at.getMinutes()
        grid.year = root.year
        grid.month = root.month
        root.open()
    }

    background: Rectangle {
        radius: 10
        color: ThemePalette.current.windowBackground
        border.color: ThemePalette.hairline
    }

    contentItem: Column {
        spacing: 12
        Row {
            spacing: 6
            ProfileTextButton { text: "‹"; onClicked: grid.step(-1) }
            Text {
                objectName: "dueMonthTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale().standaloneMonthName(grid.month) + " " + grid.year
                textFormat: Text.PlainText
                font: Tokens.font(13, Font.DemiBold)
                color: ThemePalette.primary
            }
            ProfileTextButton { text: "›"; onClicked: grid.step(1) }
        }
        Column {
            DayOfWeekRow {
                width: grid.width
                delegate: Text {
                    required property string shortName
                    text: shortName
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font: Tokens.font(11, Font.Normal)
                    color: ThemePalette.secondary
                }
            }
            MonthGrid {
                id: grid
                objectName: "dueMonthGrid"
                width: 7 * 30
                function step(by) {
                    let m = grid.month + by
                    grid.year += Math.floor(m / 12)
                    grid.month = ((m % 12) + 12) % 12
                }
                delegate: Rectangle {
                    required property int day
                    required property int month
                    required property int year
                    readonly property bool picked: day === root.day && month === root.month && year === root.year
                    implicitWidth: 30
                    implicitHeight: 26
                    radius: 6
                    color: picked ? Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.88)
                                  : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: parent.day
                        textFormat: Text.PlainText
                        font: Tokens.font(12, Font.Normal)
                        color: parent.picked ? ThemePalette.current.windowBackground
                             : parent.month === grid.month ? ThemePalette.primary : ThemePalette.secondary
                    }
                    // The cell's own day, month and year: no time zone enters the choice.
                    TapHandler {
                        onTapped: {
                            root.year = parent.year
                            root.month = parent.month
                            root.day = parent.day
                        }
                    }
                }
            }
        }
        Row {
            spacing: 8
            NumberField {
                objectName: "dueHour"
                width: 56
                from: 0; to: 23
                value: root.hour
                onEdited: (v) => root.hour = v
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                color: ThemePalette.secondary
            }
            NumberField {
                objectName: "dueMinute"
                width: 56
                from: 0; to: 59
                digits: 2
                value: root.minute
                onEdited: (v) => root.minute = v
            }
            ProfileFilledButton {
                objectName: "setDueDate"
                anchors.verticalCenter: parent.verticalCenter
                text: "Set due date"
                onClicked: {
                    root.chosen(new Date(root.year, root.month, root.day, root.hour, root.minute))
                    root.close()
                }
            }
        }
    }
}
