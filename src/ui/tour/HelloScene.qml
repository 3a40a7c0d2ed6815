import QtQuick
import Qt5Compat.GraphicalEffects
import Didid

// The tour's first scene: the mark grows out of its glow, the product word reveals letter
// by letter, and one field asks for the CEO's name. Every value is a function of `t`
// (seconds since the tour appeared). The field shows `name` and reports each real edit
// through `nameEdited`; the owner stores it and hands it back as `name`.
Item {
    id: root
    property real t: 0
    property string name
    signal nameEdited(string name)
    signal next()
    signal skip()

    // Whether the name field has keyboard focus.
    readonly property bool focused: field.activeFocus

    HelloSceneModel {
        id: pose
        t: root.t
        name: root.name
    }

    // The field takes focus once, when its moment comes (at once when shown late).
    property bool autoFocused: false
    readonly property bool focusDue: pose.focusDue
    function focusIfDue() {
        if (autoFocused || !focusDue) return
        autoFocused = true
        field.forceActiveFocus()
    }
    onFocusDueChanged: focusIfDue()
    Component.onCompleted: focusIfDue()

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        // Two flexible gaps share the room above the skip button: at least 24 above, 20 below.
        readonly property real free: skipButton.y - height
        y: Math.max(24, Math.min(free / 2, free - 20))

        Item {
            id: markGroup
            anchors.horizontalCenter: parent.horizontalCenter
            width: 270
            height: 262
            Corona {
                width: 270
                height: 270
                anchors.centerIn: parent
                t: root.t
                bloom: pose.bloom
            }
            CrescentMark {
                objectName: "helloMark"
                width: 144
                height: 144
                anchors.centerIn: parent
                reveal: pose.crescentReveal
                tint: "white"
                sheen: pose.sheen
                sheenTurn: pose.sheenTurn
                scale: pose.markScale
            }
        }

        GlyphReveal {
            objectName: "helloWord"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Didid"
            color: "white"
            font.family: Tokens.fontFamily
            font.pixelSize: 44
            font.weight: Font.DemiBold
            font.letterSpacing: -1.4
            progress: pose.wordProgress
            window: 0.5
            rise: 12
            blur: 10
        }

        Column {
            id: question
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 26
            spacing: 14
            transform: Translate { y: pose.questionDrop }

            GlyphReveal {
                objectName: "helloQuestion"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "What should your team call you?"
                color: Qt.rgba(1, 1, 1, 0.6)
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                progress: pose.questionProgress
                window: 0.3
                rise: 4
                blur: 4
            }

            Column {
                objectName: "helloNameGroup"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                opacity: pose.nameOpacity

                TextInput {
                    id: field
                    objectName: "helloNameField"
                    width: 280
                    text: root.name
                    color: "white"
                    selectionColor: Qt.rgba(1, 1, 1, 0.3)
                    selectedTextColor: "white"
                    horizontalAlignment: TextInput.AlignHCenter
                    font.family: Tokens.fontFamily
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    clip: true
                    // Only typing is an edit: focus coming and going writes nothing.
                    onTextEdited: root.nameEdited(text)
                    Keys.onReturnPressed: (event) => root.returnPressed(event)
                    Keys.onEnterPressed: (event) => root.returnPressed(event)

                    Text {
                        anchors.fill: parent
                        visible: field.text.length === 0
                        text: "Your name"
                        color: Qt.rgba(1, 1, 1, 0.3)
                        horizontalAlignment: Text.AlignHCenter
                        font: field.font
                    }
                }
                Rectangle {
                    objectName: "helloUnderline"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: pose.underlineWidth
                    height: 1
                    radius: 0.5
                    color: Qt.rgba(1, 1, 1, field.activeFocus ? 0.5 : 0.2)
                }
            }

            Row {
                objectName: "helloHint"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                opacity: pose.hintOpacity
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Press"
                    color: Qt.rgba(1, 1, 1, 0.4)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: keyCap.implicitWidth + 12
                    height: 18
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Text {
                        id: keyCap
                        anchors.centerIn: parent
                        text: "return ↩"
                        color: Qt.rgba(1, 1, 1, 0.4)
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "to begin"
                    color: Qt.rgba(1, 1, 1, 0.4)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                }
            }
        }
    }

    Text {
        id: skipButton
        objectName: "helloSkip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        text: "Skip the tour"
        color: Qt.rgba(1, 1, 1, 0.32)
        opacity: pose.skipOpacity
        font.family: Tokens.fontFamily
        font.pixelSize: Math.round(11.5)
        font.weight: Font.Medium
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: root.skip()
        }
    }

    // Return advances only with a name that is not blank; the name itself is not changed.
    function returnPressed(event) {
        event.accepted = true
        if (pose.accepts(field.text)) root.next()
    }
}
