import QtQuick
import QtQuick.Controls
import Didid

// The quiet line under a finished turn: its time, cost and duration, "Stopped", or the
// failure with Retry.
Item {
    id: root
    property bool failed: false
    property string text
    // Retry was pressed for this turn: it asks once, and says so.
    property bool retried: false
    // Called by Retry.
    signal retry()
    implicitHeight: failed ? failure.implicitHeight : done.implicitHeight

    Text {
        id: done
        objectName: "turnFooter"
        visible: !root.failed
        width: root.width
        text: root.text
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)
    }
    Row {
        id: failure
        visible: root.failed
        spacing: 10
        Text {
            objectName: "turnFooterFailure"
            width: Math.min(implicitWidth, root.width - retryButton.width - 10)
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Qt.rgba(1, 0.23, 0.19, 0.9)
        }
        AbstractButton {
            id: retryButton
            objectName: "turnFooterRetry"
            implicitWidth: retryText.implicitWidth
            implicitHeight: retryText.implicitHeight
            enabled: !root.retried
            onClicked: root.retry()
            contentItem: Text {
                id: retryText
                textFormat: Text.PlainText
                text: root.retried ? "Retried" : "Retry"
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.underline: !root.retried
                color: ThemePalette.secondary
            }
        }
    }
}
