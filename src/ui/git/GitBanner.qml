import QtQuick
import QtQuick.Controls
import Didid

// The shown model's last error with Dismiss or, without one, its notice for 3 seconds.
Item {
    id: root
    property GitModel repo
    readonly property string error: repo ? repo.error : ""
    readonly property string notice: repo ? repo.notice : ""
    implicitWidth: error.length > 0 ? Math.min(560, parent ? parent.width - 32 : 560) : noticeBox.implicitWidth
    implicitHeight: error.length > 0 ? errorBox.height : notice.length > 0 ? 34 : 0

    Rectangle {
        id: errorBox
        objectName: "bannerError"
        visible: root.error.length > 0
        width: root.implicitWidth
        height: errorRow.implicitHeight + 20
        radius: 10
        color: ThemePalette.current.cardFill
        border.width: 1
        border.color: Qt.rgba(1.0, 0.58, 0.0, 0.45)
        Item {
            id: errorRow
            x: 14
            y: 10
            width: parent.width - 24
            implicitHeight: Math.max(errorText.implicitHeight, dismiss.implicitHeight)
            TextEdit {
                id: errorText
                objectName: "bannerErrorText"
                width: parent.width - dismiss.width - 12
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: root.error
                font: Tokens.font(13, Font.Normal)
                color: ThemePalette.primary
            }
            PlainButton {
                id: dismiss
                objectName: "bannerDismiss"
                anchors.right: parent.right
                text: "Dismiss"
                flat: true
                onClicked: root.repo.error = ""
            }
        }
    }
    Rectangle {
        id: noticeBox
        objectName: "bannerNotice"
        visible: root.error.length === 0 && root.notice.length > 0
        implicitWidth: noticeText.implicitWidth + 28
        width: implicitWidth
        height: 34
        radius: 17
        color: ThemePalette.current.cardFill
        border.width: 1
        border.color: GitTints.ink(0.1)
        Text {
            id: noticeText
            objectName: "bannerNoticeText"
            anchors.centerIn: parent
            text: root.notice
            textFormat: Text.PlainText
            font: Tokens.font(13, Font.Normal)
            color: ThemePalette.primary
        }
    }
    // A notice clears itself 3 seconds after it was set, unless another took its place.
    Timer {
        id: noticeTimer
        interval: 3000
        property string shown
        onTriggered: if (root.repo && root.repo.notice === shown) root.repo.notice = ""
    }
    onNoticeChanged: {
        noticeTimer.stop()
        if (notice.length > 0 && error.length === 0) {
            noticeTimer.shown = notice
            noticeTimer.start()
        }
    }
    onErrorChanged: {
        if (error.length > 0) {
            noticeTimer.stop()
            // An error that arrives while a notice shows clears that notice at once.
            if (root.repo && root.repo.notice.length > 0) root.repo.notice = ""
        } else if (notice.length > 0) {
            noticeTimer.shown = notice
            noticeTimer.start()
        }
    }
}
