import QtQuick
import Didid

// The transient notices in the top-right corner, oldest on top. A click follows the
// toast's link and removes it at once; the model removes the rest when their time is up.
// The model keeps a few cards; the notices beyond them are one row that opens the inbox.
Item {
    id: stack
    objectName: "toastStack"
    width: 300
    height: list.contentHeight + (more.visible ? more.height + list.spacing : 0)

    // A clicked card goes at once, without the sliding exit.
    property bool instant: false

    ListView {
        id: list
        height: contentHeight
        anchors.left: parent.left
        anchors.right: parent.right
        interactive: false
        spacing: 8
        model: AppModel.toasts
        // The clicked card's removal has been laid out; later ones slide again.
        onCountChanged: if (stack.instant) Qt.callLater(() => { stack.instant = false })
        add: Transition {
            enabled: Motion.enabled
            ParallelAnimation {
                NumberAnimation { property: "x"; from: 320; to: 0; duration: 350; easing.type: Easing.OutCubic }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 250 }
            }
        }
        remove: Transition {
            enabled: Motion.enabled && !stack.instant
            ParallelAnimation {
                NumberAnimation { property: "x"; to: 320; duration: 300; easing.type: Easing.InCubic }
                NumberAnimation { property: "opacity"; to: 0; duration: 300 }
            }
        }
        displaced: Transition {
            enabled: Motion.enabled
            NumberAnimation { property: "y"; duration: 250; easing.type: Easing.OutCubic }
        }

        delegate: Item {
            id: card
            required property string toastId
            required property string title
            required property string body
            required property string symbol
            required property string deeplink
            required property int folded
            objectName: "toast"
            width: 300
            height: content.implicitHeight + 24

            // The shadow: black at 0.25, about 14 points soft, 6 points down.
            Repeater {
                model: 7
                Rectangle {
                    required property int index
                    x: -index * 2
                    y: 6 - index * 2
                    width: card.width + index * 4
                    height: card.height + index * 4
                    radius: 14 + index * 2
                    color: "black"
                    opacity: 0.25 / 7 * (1 - index / 8)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g, ThemePalette.current.windowBackground.b, 0.94)
                border.width: 1
                border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
            }
            Row {
                id: content
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                SymbolIcon {
                    width: 20
                    symbol: card.symbol
                    size: 15
                    font.weight: Font.DemiBold
                    color: ThemePalette.primary
                }
                Column {
                    width: parent.width - 30
                    spacing: 2
                    Text {
                        width: parent.width
                        text: card.title
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: ThemePalette.primary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        width: parent.width
                        text: card.body
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: ThemePalette.secondary
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                    Text {
                        objectName: "toastFolded"
                        visible: card.folded > 0
                        width: parent.width
                        text: "+" + card.folded + " more"
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        color: ThemePalette.secondary
                        elide: Text.ElideRight
                    }
                }
            }
            TapHandler {
                onTapped: {
                    stack.instant = true
                    AppModel.openDeeplink(card.deeplink)
                    AppModel.dismissToast(card.toastId)
                }
            }
        }
    }

    // The notices the cards leave out; a click shows them in the inbox.
    Item {
        id: more
        objectName: "toastMore"
        visible: AppModel.moreToasts > 0
        y: list.contentHeight + (list.count > 0 ? list.spacing : 0)
        width: stack.width
        height: moreText.implicitHeight + 16
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(ThemePalette.current.windowBackground.r, ThemePalette.current.windowBackground.g, ThemePalette.current.windowBackground.b, 0.94)
            border.width: 1
            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.1)
        }
        Text {
            id: moreText
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            text: "+" + AppModel.moreToasts + " more in the inbox"
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: ThemePalette.primary
            elide: Text.ElideRight
        }
        TapHandler {
            onTapped: {
                AppModel.openDeeplink("didid://inbox")
                AppModel.dismissMoreToasts()
            }
        }
    }
}
