import QtQuick
import Didid

// The transient notices in the top-right corner, oldest on top. A click follows the
// toast's link and removes it at once; the model removes the rest when their time is up.
Item {
    id: stack
    objectName: "toastStack"
    width: 300
    height: list.contentHeight

    ListModel { id: shown }
    // A clicked card goes at once, without the sliding exit.
    property bool instant: false

    // Keeps the shown cards in step with AppModel.toasts by id, so a card that stays keeps
    // its place and only new and gone cards animate.
    function sync() {
        const toasts = AppModel.toasts
        const ids = toasts.map(t => t.id)
        for (let i = shown.count - 1; i >= 0; --i)
            if (ids.indexOf(shown.get(i).toastId) < 0) shown.remove(i)
        for (let j = 0; j < toasts.length; ++j) {
            let found = false
            for (let i = 0; i < shown.count; ++i)
                if (shown.get(i).toastId === toasts[j].id) { found = true; break }
            if (!found)
                shown.append({ toastId: toasts[j].id, title: toasts[j].title, body: toasts[j].body,
                               symbol: toasts[j].symbol, deeplink: toasts[j].deeplink })
        }
    }
    Connections {
        target: AppModel
        function onToastsChanged() {
            stack.sync()
            stack.instant = false
        }
    }
    Component.onCompleted: sync()

    ListView {
        id: list
        anchors.fill: parent
        interactive: false
        spacing: 8
        model: shown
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
}
