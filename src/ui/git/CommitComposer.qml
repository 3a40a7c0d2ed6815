import QtQuick
import QtQuick.Controls
import Didid

// The commit message (summary and description), "Write it for me", the split commit
// button with its push choice, and the caption under them.
Item {
    id: root
    property GitPageModel page
    property GitModel repo: page ? page.active : null
    readonly property bool focused: summaryField.activeFocus || detailsField.activeFocus
    readonly property bool canPush: repo ? repo.hasRemote : false
    readonly property bool pushing: canPush && page.pushAfter

    implicitHeight: column.implicitHeight + 26

    Rectangle { width: parent.width; height: 1; color: GitTints.ink(0.07) }

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Rectangle {
            id: box
            width: parent.width
            height: boxColumn.implicitHeight
            radius: 12
            color: GitTints.ink(0.04)
            border.width: 1
            border.color: GitTints.ink(root.focused ? 0.18 : 0.09)
            Behavior on border.color { ColorAnimation { duration: Tokens.quick.duration } }

            Column {
                id: boxColumn
                width: parent.width
                PlainTextField {
                    id: summaryField
                    objectName: "commitSummary"
                    width: parent.width
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 13
                    bottomPadding: 11
                    background: null
                    font: Tokens.font(13, Font.Medium)
                    color: ThemePalette.primary
                    placeholderText: "Commit message"
                    placeholderTextColor: GitTints.tertiary
                    text: root.page ? root.page.summary : ""
                    onTextEdited: root.page.summary = text
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                            if (root.page.ready) root.page.commit()
                            event.accepted = true
                        }
                    }
                }
                Rectangle { x: 14; width: parent.width - 28; height: 1; color: GitTints.ink(0.07) }
                PlainTextArea {
                    id: detailsField
                    objectName: "commitDetails"
                    width: parent.width
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 11
                    bottomPadding: 8
                    background: null
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: Tokens.font(12.5, Font.Normal)
                    color: ThemePalette.secondary
                    placeholderText: "Description"
                    placeholderTextColor: GitTints.tertiary
                    height: Math.min(Math.max(implicitHeight, 3 * 17 + 19), 8 * 17 + 19)
                    text: root.page ? root.page.details : ""
                    onTextChanged: if (root.page && text !== root.page.details) root.page.details = text
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                            if (root.page.ready) root.page.commit()
                            event.accepted = true
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: 38
                    // "Write it for me"
                    Item {
                        id: writeButton
                        objectName: "writeItForMe"
                        x: 8
                        width: writeLabel.implicitWidth + 12
                        height: 28
                        enabled: root.page ? root.page.canDraft : false
                        Text {
                            id: writeLabel
                            anchors.centerIn: parent
                            text: root.repo && root.repo.busy === "Writing the message…" ? "Writing…" : "Write it for me"
                            textFormat: Text.PlainText
                            font: Tokens.font(12, Font.Normal)
                            color: GitTints.ink(!writeButton.enabled ? 0.25 : writeHover.hovered ? 0.85 : 0.45)
                        }
                        HoverHandler { id: writeHover }
                        TapHandler { onTapped: root.page.draft() }
                        PlainTip.visible: writeHover.hovered
                        PlainTip.text: "Divozo writes the message from the ticked changes"
                    }
                    // The split commit button.
                    Rectangle {
                        id: commitButton
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        height: 28
                        width: commitRow.width
                        radius: 8
                        readonly property bool ready: root.page ? root.page.ready : false
                        color: ready ? GitTints.ink(commitHover.hovered ? 0.80 : 0.92) : GitTints.ink(0.06)
                        Behavior on color { ColorAnimation { duration: Tokens.quick.duration } }
                        HoverHandler { id: commitHover }
                        Row {
                            id: commitRow
                            height: parent.height
                            Item {
                                objectName: "commitButton"
                                enabled: commitButton.ready
                                width: mainLabel.implicitWidth + 13 + (root.canPush ? 9 : 13)
                                height: 28
                                Row {
                                    id: mainLabel
                                    x: 13
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    Text {
                                        objectName: "commitTitle"
                                        text: root.pushing ? "Commit & Push" : "Commit"
                                        textFormat: Text.PlainText
                                        font: Tokens.font(12.5, Font.DemiBold)
                                        color: commitButton.ready ? ThemePalette.current.windowBackground : GitTints.ink(0.3)
                                    }
                                    Text {
                                        text: "Ctrl+\u21a9"
                                        textFormat: Text.PlainText
                                        font: Tokens.font(10.5, Font.Medium)
                                        opacity: 0.5
                                        color: commitButton.ready ? ThemePalette.current.windowBackground : GitTints.ink(0.3)
                                    }
                                }
                                TapHandler { enabled: commitButton.ready; onTapped: root.page.commit() }
                                PlainTip.visible: commitHover.hovered
                                PlainTip.text: root.pushing ? "Commit, then push to the remote" : "Commit to this branch"
                            }
                            Rectangle {
                                visible: root.canPush
                                width: 1
                                height: 14
                                anchors.verticalCenter: parent.verticalCenter
                                color: commitButton.ready ? ThemePalette.current.windowBackground : GitTints.ink(0.3)
                                opacity: 0.3
                            }
                            Item {
                                id: pushChoice
                                objectName: "pushChoice"
                                visible: root.canPush
                                width: 26
                                height: 28
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    symbol: "chevron.down"
                                    size: 8
                                    color: commitButton.ready ? ThemePalette.current.windowBackground : GitTints.ink(0.3)
                                }
                                TapHandler { onTapped: pushMenu.popup(pushChoice, 0, pushChoice.height + 4) }
                                PlainTip.visible: chevronHover.hovered
                                PlainTip.text: "Choose whether committing also pushes"
                                HoverHandler { id: chevronHover }
                                PlainMenu {
                                    id: pushMenu
                                    PlainMenuItem {
                                        text: "Commit"
                                        checkable: true
                                        checked: root.page ? !root.page.pushAfter : true
                                        onTriggered: root.page.pushAfter = false
                                    }
                                    PlainMenuItem {
                                        text: "Commit & Push"
                                        checkable: true
                                        checked: root.page ? root.page.pushAfter : false
                                        onTriggered: root.page.pushAfter = true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        Text {
            objectName: "commitCaption"
            x: 4
            width: parent.width - 8
            text: root.page ? root.page.caption : ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font: Tokens.font(11.5, Font.Normal)
            color: root.repo && root.repo.conflicted ? GitTints.orange : GitTints.tertiary
        }
    }
}
