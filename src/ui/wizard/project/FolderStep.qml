import QtQuick
import Didid

// The project's folder: a drop zone to click or drop onto while none is chosen; then the
// folder's card with "Change…" and its facts. The whole step takes dropped folders.
Item {
    id: step
    objectName: "folderStep"
    required property ProjectWizardModel flow
    property bool dropTargeted: false
    readonly property color ink: ThemePalette.primary
    width: parent ? parent.width : 540
    implicitHeight: flow.path === "" ? zone.height : chosen.implicitHeight

    DropArea {
        anchors.fill: parent
        onEntered: (drag) => {
            step.dropTargeted = drag.hasUrls
            drag.accepted = drag.hasUrls
        }
        onExited: step.dropTargeted = false
        onDropped: (drop) => {
            step.dropTargeted = false
            if (step.flow.dropUrls(drop.urls)) drop.accept()
        }
    }

    Rectangle {
        id: zone
        objectName: "folderDropZone"
        visible: step.flow.path === ""
        width: parent.width
        height: 250
        radius: 18
        color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, step.dropTargeted ? 0.07 : 0.035)
        Behavior on color { ColorAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
        DashedFrame {
            anchors.fill: parent
            radius: 18
            dash: 7
            gap: 6
            strokeColor: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, step.dropTargeted ? 0.4 : 0.14)
        }
        Column {
            anchors.centerIn: parent
            spacing: 14
            FolderGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
                lifted: step.dropTargeted
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Choose a folder"
                textFormat: Text.PlainText
                color: ThemePalette.primary
                font.family: Tokens.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "or drop one here"
                textFormat: Text.PlainText
                color: ThemePalette.secondary
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(12.5)
            }
        }
        TapHandler { onTapped: step.flow.chooseFolder() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Column {
        id: chosen
        objectName: "folderChosen"
        visible: step.flow.path !== ""
        width: parent.width
        spacing: 14
        opacity: visible ? 1 : 0
        scale: visible ? 1 : 0.97
        Behavior on opacity { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }
        Behavior on scale { NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing } }

        Rectangle {
            width: parent.width
            height: folderRow.implicitHeight + 32
            radius: 16
            color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, 0.04)
            border.width: 1
            border.color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, 0.09)
            Row {
                id: folderRow
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 16
                FolderGlyph {
                    id: smallGlyph
                    anchors.verticalCenter: parent.verticalCenter
                    size: 52
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: folderRow.width - smallGlyph.width - change.width - 32
                    spacing: 4
                    Text {
                        objectName: "folderName"
                        width: parent.width
                        text: step.flow.folderName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: ThemePalette.primary
                        font.family: Tokens.fontFamily
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "folderPath"
                        width: parent.width
                        text: step.flow.shortPath
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: ThemePalette.secondary
                        font.family: Tokens.monoFamily
                        font.pixelSize: Math.round(11.5)
                    }
                }
                SoftButton {
                    id: change
                    objectName: "changeFolder"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Change…"
                    onClicked: step.flow.chooseFolder()
                }
            }
        }

        Rectangle {
            width: parent.width
            height: facts.implicitHeight
            radius: 16
            color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, 0.025)
            border.width: 1
            border.color: Qt.rgba(step.ink.r, step.ink.g, step.ink.b, 0.07)
            Column {
                id: facts
                x: 16
                width: parent.width - 32
                Repeater {
                    model: step.flow.factRows
                    delegate: Column {
                        required property int index
                        required property bool on
                        required property string title
                        required property string detail
                        width: facts.width
                        Rectangle {
                            visible: index > 0
                            width: parent.width
                            height: 1
                            opacity: 0.5
                            color: ThemePalette.hairline
                        }
                        FactRow {
                            objectName: "factRow"
                            width: parent.width
                            on: parent.on
                            title: parent.title
                            detail: parent.detail
                        }
                    }
                }
            }
        }
    }
}
