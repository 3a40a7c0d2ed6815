import QtQuick
import QtQuick.Controls
import Didid

// The frame of every setup flow: the progress stub, the step's title, subtitle and controls
// in a scrolling area, and the footer with "Back", an extra view and the primary button.
// It keeps no state and knows no draft: a new `stepKey` slides the new step in (from the
// right going forward, from the left going back) while the old one fades in place.
Item {
    id: stage
    property real progress: 0
    property int stepKey: 0
    property bool forward: true
    property string title
    property string subtitle
    property string primaryTitle
    property bool primaryEnabled: true
    property bool wide: false
    property bool hasBack: false
    property Component content
    property Component leading
    // The spring the step change runs with (the project flow's is slower).
    property real springResponse: 0.35
    property real springDamping: 0.85
    signal primary
    signal back

    readonly property var stepToken: Motion.springToken(springResponse, springDamping)
    readonly property Item currentPage: pages.current

    function runPrimary() {
        if (primaryEnabled) primary()
    }
    function runBack() {
        if (hasBack) back()
    }

    Item {
        id: band
        width: parent.width
        height: 44
        Rectangle {
            id: track
            objectName: "progressTrack"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 120
            height: 3
            radius: 1.5
            color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
            Rectangle {
                objectName: "progressFill"
                height: parent.height
                radius: 1.5
                width: Math.max(120 * stage.progress, 8)
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.55)
                Behavior on width {
                    NumberAnimation { duration: Motion.spring.duration; easing: Motion.spring.easing }
                }
            }
        }
    }

    // The steps are cut a little below the progress stub, so that a scrolled step goes out
    // of sight clear of it rather than under it.
    Item {
        id: pages
        property Item current
        anchors.top: band.bottom
        anchors.topMargin: 16
        anchors.bottom: divider.top
        width: parent.width
        clip: true
    }

    Component {
        id: pageComponent
        Flickable {
            id: page
            objectName: "wizardStep"
            property bool live: true
            property int key
            property string title: stage.title
            property string subtitle: stage.subtitle
            // The step's own item (not named contentItem: that is the scrolling content's).
            property alias stepItem: body.item
            width: pages.width
            height: pages.height
            contentWidth: width
            contentHeight: column.height + 80
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: page.contentHeight > page.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            transform: Scale {
                id: shrink
                origin.x: page.width / 2
                origin.y: page.height / 2
            }
            // A page that is no longer current keeps what it showed while it fades.
            function freeze() {
                live = false
                title = title
                subtitle = subtitle
                body.sourceComponent = body.sourceComponent
            }
            Column {
                id: column
                x: 40
                y: 40
                width: page.width - 80
                spacing: 0
                Column {
                    width: parent.width
                    spacing: 8
                    Text {
                        objectName: "stepTitle"
                        width: parent.width
                        text: page.title
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: ThemePalette.primary
                        font.family: Tokens.fontFamily
                        font.pixelSize: 28
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "stepSubtitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 480)
                        visible: text !== ""
                        text: page.subtitle
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: ThemePalette.secondary
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(14.5)
                    }
                }
                Item { width: 1; height: 30 }
                Loader {
                    id: body
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, stage.wide ? 760 : 540)
                    sourceComponent: stage.content
                }
            }
            NumberAnimation on x {
                id: slideIn
                running: false
                duration: stage.stepToken.duration
                easing: stage.stepToken.easing
                to: 0
            }
            NumberAnimation on opacity {
                id: fadeIn
                running: false
                duration: stage.stepToken.duration
                easing: stage.stepToken.easing
                to: 1
            }
            ParallelAnimation {
                id: leave
                NumberAnimation { target: page; property: "opacity"; to: 0; duration: stage.stepToken.duration; easing: stage.stepToken.easing }
                NumberAnimation { target: shrink; properties: "xScale,yScale"; to: 0.97; duration: stage.stepToken.duration; easing: stage.stepToken.easing }
                onFinished: page.gone()
            }
            function enter(fromRight, animated) {
                if (!animated) return
                x = fromRight ? 70 : -70
                opacity = 0
                slideIn.start()
                fadeIn.start()
            }
            // Hidden at once so nothing finds it while its deletion waits for the event loop.
            function gone() {
                visible = false
                destroy()
            }
            function exit(animated) {
                freeze()
                enabled = false
                if (animated) leave.start()
                else gone()
            }
        }
    }

    function showStep(animated) {
        const old = pages.current
        const page = pageComponent.createObject(pages, {key: stepKey})
        pages.current = page
        if (old) old.exit(animated)
        page.enter(forward, animated)
    }
    // A flow that opens past its first step sets stepKey while the stage is still being
    // made; that is the first page, not a step change.
    property bool made: false
    onStepKeyChanged: if (made) showStep(Motion.enabled)
    Component.onCompleted: {
        made = true
        showStep(false)
    }

    Rectangle {
        id: divider
        anchors.bottom: footer.top
        width: parent.width
        height: 1
        opacity: 0.5
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.15)
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 64
        Row {
            x: 22
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            SoftButton {
                objectName: "wizardBack"
                anchors.verticalCenter: parent.verticalCenter
                visible: stage.hasBack
                text: "Back"
                onClicked: stage.runBack()
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: stage.leading
                active: stage.leading !== null
            }
        }
        PrimaryButton {
            id: primaryButton
            objectName: "wizardPrimary"
            anchors.right: parent.right
            anchors.rightMargin: 34
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            implicitWidth: primaryLabel.implicitWidth + 44
            text: stage.primaryTitle
            enabled: stage.primaryEnabled
            opacity: stage.primaryEnabled ? 1 : 0.45
            onClicked: stage.runPrimary()
            Text {
                textFormat: Text.PlainText
                // Measures the label for the button's width.
                id: primaryLabel
                visible: false
                text: stage.primaryTitle
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(13.5)
                font.weight: Font.DemiBold
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter", "Ctrl+Return", "Ctrl+Enter"]
        enabled: stage.visible && stage.primaryEnabled
        onActivated: stage.runPrimary()
    }
    Shortcut {
        sequence: "Ctrl+["
        enabled: stage.visible && stage.hasBack
        onActivated: stage.runBack()
    }
}
