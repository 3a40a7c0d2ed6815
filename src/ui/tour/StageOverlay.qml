import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Didid

// The words and controls over the staged office in every scene after the hello scene: the
// scene's captions, revealed letter by letter, the chief namer in the chief scene, and the
// scene's one action. It fills the space it is given and scales its 1000 by 600 canvas to
// fit, centred. Everything follows from the clock and the flags below.
Item {
    id: root
    property TourClock clock
    property bool toolsReady: false
    property bool checking: false
    // No workspace exists yet.
    property bool empty: true
    // The chief of staff's name as stored; edits come back through `chiefNameEdited`.
    property string chiefName
    signal chiefNameEdited(string name)
    signal next()
    signal recheck()
    signal later()

    implicitWidth: 1000
    implicitHeight: 600

    StageOverlayModel {
        id: overlay
        clock: root.clock
        chiefName: root.chiefName
        toolsReady: root.toolsReady
        empty: root.empty
    }

    Item {
        id: canvas
        objectName: "overlayCanvas"
        width: 1000
        height: 600
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        scale: overlay.scaleFor(root.width, root.height)

        Repeater {
            model: overlay.captions
            Item {
                id: caption
                required property string title
                required property string sub
                required property bool hasSub
                required property bool shown
                required property real fade
                required property real blur
                required property real lift
                required property real titleProgress
                required property real subProgress
                required property real centreY
                objectName: "caption"
                visible: shown
                opacity: fade
                width: 1000
                height: stack.height
                y: centreY - height / 2 - lift
                // The blur layer only while it shows, and only where the scene graph runs shaders.
                layer.enabled: blur > 0.1 && GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: FastBlur {
                    radius: caption.blur
                    transparentBorder: true
                }

                Column {
                    id: stack
                    width: parent.width
                    spacing: 10
                    GlyphReveal {
                        objectName: "captionTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: caption.title
                        color: "white"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 34
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.9
                        progress: caption.titleProgress
                        window: 0.35
                        rise: 14
                        blur: 9
                    }
                    GlyphReveal {
                        objectName: "captionSub"
                        visible: caption.hasSub
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 560)
                        text: caption.sub
                        color: Qt.rgba(1, 1, 1, 0.58)
                        font.family: Tokens.fontFamily
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        progress: caption.subProgress
                        window: 0.18
                        rise: 4
                        blur: 4
                    }
                }
            }
        }

        Loader {
            objectName: "namerSlot"
            active: overlay.namer
            x: 500 - width / 2
            y: 384 - height / 2
            sourceComponent: ChiefNamer {
                t: overlay.t
                name: root.chiefName
                onNameEdited: (name) => root.chiefNameEdited(name)
                onSubmit: root.next()
            }
        }

        ButtonEntrance {
            id: action
            objectName: "sceneAction"
            visible: overlay.actionShown
            t: overlay.actionEntrance
            width: tools.visible ? tools.width : button.width
            height: tools.visible ? tools.height : button.height
            x: 500 - width / 2
            y: 566 - height / 2

            TourButton {
                id: button
                objectName: "sceneButton"
                visible: overlay.actionKind === "button" || (overlay.actionKind === "tools" && root.toolsReady)
                title: overlay.actionTitle
                defaultAction: overlay.actionDefault
                onAction: root.next()
            }

            // The tools are missing: look again, or go on without them.
            Row {
                id: tools
                visible: overlay.actionKind === "tools" && !root.toolsReady
                spacing: 14
                Item {
                    objectName: "checkAgain"
                    anchors.verticalCenter: parent.verticalCenter
                    width: checkLabel.implicitWidth + 28
                    height: 32
                    GlassTile {
                        anchors.fill: parent
                        radius: 16
                    }
                    Row {
                        id: checkLabel
                        anchors.centerIn: parent
                        spacing: 6
                        BusyIndicator {
                            objectName: "checkingSpinner"
                            visible: root.checking
                            running: root.checking
                            width: 14
                            height: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Check again"
                            color: "white"
                            font.family: Tokens.fontFamily
                            font.pixelSize: Math.round(12.5)
                            font.weight: Font.Medium
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.recheck()
                    }
                }
                Text {
                    objectName: "setUpLater"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Set up later"
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(12.5)
                    font.weight: Font.Medium
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.later()
                    }
                }
            }
        }
    }
}
