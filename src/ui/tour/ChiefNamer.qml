import QtQuick
import Didid

// Names the chief of staff in the chief scene: one field with a growing underline and a
// row of sample names to pick. `t` is the scene's time. The field shows `name` and reports
// each real edit (typing or a pick) through `nameEdited`; Return reports `submit` whatever
// the field holds, the owner decides.
Column {
    id: root
    property real t: 0
    property string name
    signal nameEdited(string name)
    signal submit()
    // The sample names offered as chips: the chief-of-staff template's, at most four.
    property alias suggestions: pose.suggestions

    readonly property bool focused: field.activeFocus

    spacing: 14
    opacity: pose.opacity
    transform: Translate { y: pose.drop }

    ChiefNamerModel {
        id: pose
        t: root.t
        name: root.name
    }

    property bool autoFocused: false
    readonly property bool focusDue: pose.focusDue
    function focusIfDue() {
        if (autoFocused || !focusDue) return
        autoFocused = true
        field.forceActiveFocus()
    }
    onFocusDueChanged: focusIfDue()
    Component.onCompleted: focusIfDue()

    // A pick replaces the whole text, then the field has focus again.
    function pick(index) {
        field.focus = false
        root.nameEdited(pose.suggestions[index])
        Qt.callLater(() => field.forceActiveFocus())
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        TextInput {
            id: field
            objectName: "chiefNameField"
            width: 320
            text: root.name
            color: "white"
            selectionColor: Qt.rgba(1, 1, 1, 0.3)
            selectedTextColor: "white"
            horizontalAlignment: TextInput.AlignHCenter
            font.family: Tokens.fontFamily
            font.pixelSize: 24
            font.weight: Font.Medium
            clip: true
            // Only typing is an edit: focus coming and going writes nothing.
            onTextEdited: root.nameEdited(text)
            Keys.onReturnPressed: (event) => { event.accepted = true; root.submit() }
            Keys.onEnterPressed: (event) => { event.accepted = true; root.submit() }

            Text {
                anchors.fill: parent
                visible: field.text.length === 0
                text: "Their name"
                color: Qt.rgba(1, 1, 1, 0.28)
                horizontalAlignment: Text.AlignHCenter
                font: field.font
            }
        }
        Rectangle {
            objectName: "chiefUnderline"
            anchors.horizontalCenter: parent.horizontalCenter
            width: pose.underlineWidth
            height: 1
            radius: 0.5
            color: Qt.rgba(1, 1, 1, field.activeFocus ? 0.5 : 0.22)
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Or pick"
            color: Qt.rgba(1, 1, 1, 0.4)
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(11.5)
        }
        Repeater {
            model: pose.labels
            Rectangle {
                id: chip
                required property int index
                required property string modelData
                readonly property bool selected: pose.picked === index
                objectName: "chiefChip" + index
                anchors.verticalCenter: parent.verticalCenter
                width: chipLabel.implicitWidth + 20
                height: 24
                radius: height / 2
                color: Qt.rgba(1, 1, 1, selected ? 0.18 : 0.07)
                opacity: pose.chipOpacity[index] ?? 0
                Text {
                    id: chipLabel
                    anchors.centerIn: parent
                    text: chip.modelData
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, chip.selected ? 1 : 0.75)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.pick(chip.index)
                }
            }
        }
    }
}
