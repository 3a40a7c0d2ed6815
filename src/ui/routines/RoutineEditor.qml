import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The routine editor sheet over the page: name, who, kind, schedule with its live check,
// instructions, the optional task and the catch-up policy. Cancel closes it without writing,
// and so does Escape on an untouched draft; an edited one asks for a second Escape. Return in
// a one-line field and Ctrl+S save while the draft is valid. Both keys are the sheet's before
// the window's while it has focus; the name field has it when the sheet opens.
Rectangle {
    id: sheet
    objectName: "routineEditor"
    required property var editor
    readonly property color secondary: ThemePalette.secondary
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    color: Qt.rgba(0, 0, 0, 0.28)
    focus: true
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Escape
                || (event.key === Qt.Key_S && (event.modifiers & Qt.ControlModifier))
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            escapeGuard.escape()
            event.accepted = true
        } else if (event.key === Qt.Key_S && (event.modifiers & Qt.ControlModifier)) {
            sheet.editor.save()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.editor.save()
            event.accepted = true
        }
    }
    DraftEscape {
        id: escapeGuard
        changed: sheet.editor.edited
        onDiscard: sheet.editor.close()
    }
    Connections {
        target: sheet.editor
        function onDraftChanged() { escapeGuard.edited() }
    }
    // The page behind takes no clicks and no hover while the sheet is up: a button under it
    // would show its tip through the sheet.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: sheet.forceActiveFocus()
    }

    component Field: Column {
        property string label
        spacing: 6
        Text {
            text: parent.label
            textFormat: Text.PlainText
            font: Tokens.font(11.5, Font.DemiBold)
            color: sheet.secondary
        }
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(520, parent.width - 32)
        height: Math.min(640, parent.height - 32)
        radius: 14
        color: ThemePalette.current.windowBackground
        border.width: 1
        border.color: sheet.tint(0.1)
        clip: true

        Column {
            id: header
            x: 24
            y: 22
            width: parent.width - 48
            spacing: 2
            Text {
                objectName: "routineEditorTitle"
                text: sheet.editor.title
                textFormat: Text.PlainText
                font: Tokens.font(17, Font.DemiBold)
                color: ThemePalette.primary
            }
            Text {
                text: "Wakes an employee on a schedule with these instructions."
                font: Tokens.font(12)
                color: sheet.secondary
            }
        }
        Rectangle { id: topRule; y: header.y + header.height + 14; width: parent.width; height: 1; color: sheet.tint(0.07) }

        Flickable {
            id: flick
            anchors.top: topRule.bottom
            anchors.bottom: bottomRule.top
            width: parent.width
            contentWidth: width
            contentHeight: form.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: form
                x: 24
                y: 24
                width: flick.width - 48
                spacing: 18

                Field {
                    label: "Name"
                    width: form.width
                    RoutineInput {
                        id: nameField
                        objectName: "routineNameField"
                        width: form.width
                        placeholderText: "e.g. Daily standup"
                        text: sheet.editor.name
                        onTextEdited: sheet.editor.name = text
                    }
                }
                Row {
                    spacing: 14
                    Field {
                        label: "Who"
                        width: form.width - 160 - 14
                        PlainComboBox {
                            objectName: "routineWhoPicker"
                            width: parent.width
                            model: sheet.editor.employees
                            textRole: "label"
                            valueRole: "id"
                            currentIndex: indexOfValue(sheet.editor.employeeId)
                            displayText: currentIndex < 0 ? "" : currentText
                            onActivated: sheet.editor.employeeId = currentValue
                        }
                    }
                    Field {
                        label: "Kind"
                        width: 160
                        PlainComboBox {
                            objectName: "routineKindPicker"
                            width: 160
                            model: sheet.editor.kinds
                            textRole: "label"
                            valueRole: "key"
                            currentIndex: indexOfValue(sheet.editor.kind)
                            onActivated: sheet.editor.kind = currentValue
                        }
                    }
                }
                Field {
                    label: "Schedule"
                    width: form.width
                    Column {
                        width: form.width
                        spacing: 10
                        Row {
                            objectName: "routinePresets"
                            spacing: 0
                            Repeater {
                                model: sheet.editor.presets
                                delegate: AbstractButton {
                                    required property string modelData
                                    objectName: "routinePreset_" + modelData
                                    checked: sheet.editor.preset === modelData
                                    implicitWidth: presetLabel.implicitWidth + 22
                                    implicitHeight: 26
                                    background: Rectangle {
                                        radius: 6
                                        color: parent.checked ? sheet.tint(0.12) : sheet.tint(0.04)
                                    }
                                    contentItem: Text {
                                        id: presetLabel
                                        textFormat: Text.PlainText
                                        text: modelData
                                        font: Tokens.font(12, Font.Medium)
                                        color: ThemePalette.primary
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                    onClicked: sheet.editor.preset = modelData
                                }
                            }
                        }
                        Row {
                            spacing: 10
                            readonly property string preset: sheet.editor.preset
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.preset !== "Custom"
                                text: parent.preset === "Hourly" ? "At" : parent.preset === "Daily" ? "Every day at"
                                    : parent.preset === "Weekdays" ? "Monday to Friday at" : "Every"
                                font: Tokens.font(12.5)
                                color: sheet.secondary
                            }
                            PlainComboBox {
                                objectName: "routineMinutePicker"
                                visible: parent.preset === "Hourly"
                                model: sheet.editor.minuteOptions
                                textRole: "label"
                                valueRole: "value"
                                currentIndex: indexOfValue(sheet.editor.hourlyMinute)
                                displayText: currentIndex < 0 ? "" : currentText
                                onActivated: sheet.editor.hourlyMinute = currentValue
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.preset === "Hourly"
                                text: "past every hour"
                                font: Tokens.font(12.5)
                                color: sheet.secondary
                            }
                            PlainComboBox {
                                objectName: "routineWeekdayPicker"
                                visible: parent.preset === "Weekly"
                                model: sheet.editor.weekdayOptions
                                textRole: "label"
                                valueRole: "value"
                                currentIndex: indexOfValue(sheet.editor.weekday)
                                onActivated: sheet.editor.weekday = currentValue
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.preset === "Weekly"
                                text: "at"
                                font: Tokens.font(12.5)
                                color: sheet.secondary
                            }
                            Row {
                                visible: parent.preset === "Daily" || parent.preset === "Weekdays" || parent.preset === "Weekly"
                                spacing: 4
                                NumberField {
                                    objectName: "routineHourPicker"
                                    from: 0
                                    to: 23
                                    value: sheet.editor.hour
                                    onEdited: (v) => sheet.editor.hour = v
                                }
                                Text { anchors.verticalCenter: parent.verticalCenter; text: ":"; color: sheet.secondary }
                                NumberField {
                                    objectName: "routineMinuteOfHourPicker"
                                    from: 0
                                    to: 59
                                    digits: 2
                                    value: sheet.editor.minute
                                    onEdited: (v) => sheet.editor.minute = v
                                }
                            }
                            RoutineInput {
                                objectName: "routineCronField"
                                visible: parent.preset === "Custom"
                                width: form.width
                                monospaced: true
                                placeholderText: "minute hour day month weekday"
                                text: sheet.editor.customCron
                                onTextEdited: sheet.editor.customCron = text
                            }
                        }
                        Row {
                            objectName: "routinePreview"
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: sheet.editor.previewValid ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                                size: 11.5
                                color: sheet.secondary
                            }
                            Text {
                                objectName: "routinePreviewInvalid"
                                visible: !sheet.editor.previewValid
                                text: "Not a valid cron expression (5 fields: minute hour day month weekday)"
                                font: Tokens.font(11.5)
                                color: sheet.secondary
                            }
                            Text {
                                visible: sheet.editor.previewValid
                                text: sheet.editor.previewCron
                                textFormat: Text.PlainText
                                font: Qt.font({ family: Tokens.monoFamily, pixelSize: 12 })
                                color: sheet.secondary
                            }
                            Text { visible: sheet.editor.previewValid; text: "\u00b7"; color: sheet.tertiary; font: Tokens.font(11.5) }
                            Text {
                                objectName: "routinePreviewDescription"
                                visible: sheet.editor.previewValid
                                text: sheet.editor.previewDescription
                                textFormat: Text.PlainText
                                font: Tokens.font(11.5)
                                color: sheet.secondary
                            }
                            Text {
                                visible: sheet.editor.previewValid && sheet.editor.previewNext !== ""
                                text: "\u00b7"
                                color: sheet.tertiary
                                font: Tokens.font(11.5)
                            }
                            Text {
                                objectName: "routinePreviewNext"
                                visible: sheet.editor.previewValid && sheet.editor.previewNext !== ""
                                text: sheet.editor.previewNext
                                textFormat: Text.PlainText
                                font: Tokens.font(11.5)
                                color: sheet.secondary
                            }
                        }
                    }
                }
                Field {
                    label: "Instructions"
                    width: form.width
                    Rectangle {
                        width: form.width
                        height: 120
                        radius: 8
                        color: sheet.tint(0.05)
                        border.width: 1
                        border.color: sheet.tint(0.07)
                        Flickable {
                            id: promptFlick
                            anchors.fill: parent
                            anchors.margins: 6
                            contentWidth: width
                            contentHeight: promptArea.implicitHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            TextArea.flickable: PlainTextArea {
                                id: promptArea
                                objectName: "routinePromptField"
                                text: sheet.editor.prompt
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                font: Tokens.font(13)
                                color: ThemePalette.primary
                                background: null
                                padding: 0
                                selectByMouse: true
                                onTextChanged: if (text !== sheet.editor.prompt) sheet.editor.prompt = text
                            }
                        }
                    }
                }
                Column {
                    width: form.width
                    spacing: 8
                    PlainCheckBox {
                        objectName: "routineTaskToggle"
                        text: "Also create a task titled\u2026"
                        font: Tokens.font(12.5)
                        checked: sheet.editor.createsTask
                        onToggled: sheet.editor.createsTask = checked
                    }
                    RoutineInput {
                        objectName: "routineTaskTitleField"
                        visible: sheet.editor.createsTask
                        width: form.width
                        placeholderText: "Weekly retro \u2014 {date}"
                        text: sheet.editor.taskTitle
                        onTextEdited: sheet.editor.taskTitle = text
                    }
                    Text {
                        visible: sheet.editor.createsTask
                        text: "{date} is replaced with the day the routine fires."
                        textFormat: Text.PlainText
                        font: Tokens.font(11)
                        color: sheet.tertiary
                    }
                }
                Field {
                    label: "If the office was closed"
                    Row {
                        objectName: "routineCatchUp"
                        Repeater {
                            model: [{ key: "once", label: "Run once when back" }, { key: "skip", label: "Skip missed runs" }]
                            delegate: AbstractButton {
                                required property var modelData
                                objectName: "routineCatchUp_" + modelData.key
                                checked: sheet.editor.catchUp === modelData.key
                                implicitWidth: catchLabel.implicitWidth + 22
                                implicitHeight: 26
                                background: Rectangle { radius: 6; color: parent.checked ? sheet.tint(0.12) : sheet.tint(0.04) }
                                contentItem: Text {
                                    id: catchLabel
                                    textFormat: Text.PlainText
                                    text: modelData.label
                                    font: Tokens.font(12, Font.Medium)
                                    color: ThemePalette.primary
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onClicked: sheet.editor.catchUp = modelData.key
                            }
                        }
                    }
                }
            }
        }

        Rectangle { id: bottomRule; anchors.bottom: footer.top; width: parent.width; height: 1; color: sheet.tint(0.07) }
        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 28 + 36
            DraftEscapeWarning {
                guard: escapeGuard
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: footerButtons.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }
            Row {
                id: footerButtons
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                SoftButton {
                    objectName: "routineCancel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    onClicked: sheet.editor.close()
                }
                PrimaryButton {
                    objectName: "routineSave"
                    text: sheet.editor.primaryLabel
                    width: implicitWidth
                    enabled: sheet.editor.valid && !sheet.editor.saving
                    onClicked: sheet.editor.save()
                }
            }
        }
    }
    Component.onCompleted: nameField.forceActiveFocus()
}
