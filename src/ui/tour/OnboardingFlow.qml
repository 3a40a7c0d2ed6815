import QtQuick
import QtQuick.Window
import Didid

// The first-run tour over the whole window: the moving backdrop, then the greeting or the
// staged office with its captions. The controller keeps the state, the clock and the timed
// steps; this view shows them, sizes the window for the scene, and gives it back.
Item {
    id: root
    objectName: "tour"
    // Tests drive their own controller (injected clock, timers and state).
    property TourFlow flow: TourFlow {}
    readonly property string scene: flow.scene
    readonly property bool hello: scene === "hello"
    property string shownScene: scene

    opacity: flow.finishing ? 0 : 1
    Behavior on opacity {
        NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
    }

    OnboardingWindow { id: windowBox }
    Connections {
        target: root.flow
        function onSizeWindow(width, height, milliseconds) {
            windowBox.animate(width, height, milliseconds)
        }
        function onRestoreWindow() { windowBox.restore(true) }
    }
    // The window is sized for the scene once the view shows: at once right after a start,
    // else after a moment, animated.
    Timer {
        id: sizing
        interval: root.flow.quickStart ? 0 : 30
        onTriggered: {
            windowBox.attach(root.Window.window)
            windowBox.animate(root.hello ? 520 : 1000, root.hello ? 600 : 668, root.flow.quickStart ? 0 : 500)
        }
    }
    Component.onCompleted: {
        windowBox.attach(root.Window.window)
        flow.appear()
        sizing.start()
    }
    Component.onDestruction: windowBox.restore(false)
    Window.onWindowChanged: windowBox.attach(root.Window.window)

    // Every display frame builds the stage's clock afresh.
    FrameAnimation {
        running: root.visible && root.Window.window !== null
        onTriggered: root.flow.tick()
    }

    // The backdrop drifts on the tour's own clock, which a screenshot run holds still.
    LightField {
        anchors.fill: parent
        scene: root.scene
        live: false
        time: root.flow.shownFor
    }

    Haze {
        id: content
        anchors.fill: parent
        amount: root.flow.leaving ? 1 : 0
        Behavior on amount {
            NumberAnimation { duration: 400; easing.type: Easing.OutQuad }
        }

        // The greeting leaves through the haze as the story fades in.
        Haze {
            anchors.fill: parent
            visible: amount < 1
            amount: root.hello ? 0 : 1
            Behavior on amount {
                NumberAnimation { duration: 700; easing.type: Easing.OutCubic }
            }
            HelloScene {
                id: helloScene
                anchors.fill: parent
                enabled: root.hello
                t: root.flow.shownFor
                name: root.flow.name
                onNameEdited: text => root.flow.name = text
                onNext: root.flow.confirmName()
                onSkip: root.flow.finish()
            }
        }

        // The story: a slim header above the stage and its captions.
        Item {
            id: story
            objectName: "tourStory"
            anchors.fill: parent
            visible: opacity > 0
            opacity: root.hello ? 0 : 1
            Behavior on opacity {
                NumberAnimation { duration: 450; easing.type: Easing.OutCubic }
            }

            Item {
                id: header
                width: parent.width
                height: 44
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    DididMark {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 17
                        tint: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Didid"
                        color: "white"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.2
                    }
                }
                Text {
                    id: skip
                    objectName: "tourSkip"
                    visible: root.scene !== "welcome"
                    anchors.right: parent.right
                    anchors.rightMargin: 22
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Skip"
                    color: Qt.rgba(1, 1, 1, skipArea.containsMouse ? 0.6 : 0.4)
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    MouseArea {
                        id: skipArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.flow.finish()
                    }
                }
            }

            Item {
                anchors.top: header.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12

                TourStage {
                    id: stage
                    anchors.fill: parent
                    clock: root.flow.clock
                    actions: root.flow.actions
                }
                StageOverlay {
                    anchors.fill: parent
                    clock: root.flow.clock
                    toolsReady: root.flow.toolsReady
                    checking: root.flow.actions.checking
                    empty: root.flow.empty
                    chiefName: root.flow.chiefName
                    onChiefNameEdited: text => root.flow.chiefName = text
                    onNext: root.flow.next()
                    onRecheck: root.flow.recheck()
                    onLater: root.flow.goTo("projects")
                }
            }
        }
    }
}
