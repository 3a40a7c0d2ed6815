import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import Didid

// The hire scene's card: the eng manager proposes a QA engineer; the button (or Return)
// hires, and the card then turns its button green and fades, shrinks and blurs away.
// Drawn on the stage's canvas, every value from the clock through the model.
Item {
    id: root
    width: 1000
    height: 600
    property TourClock clock
    property TourActions actions

    readonly property color accent: Qt.hsva(0.52, 0.45, 1, 1)
    function accentAt(a) { return Qt.hsva(0.52, 0.45, 1, a) }
    // The software scene graph (headless runs) draws no shader effects; blur only elsewhere.
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software

    ProposedHireModel {
        id: hire
        clock: root.clock
    }

    function hireNow() {
        if (hire.interactive && root.actions) root.actions.hire()
    }

    // Return hires only while the card takes input, so not once the hire is made.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: hire.interactive && root.actions !== null
        onActivated: root.hireNow()
    }

    component MetaTag: Rectangle {
        property alias text: label.text
        height: 20
        width: label.implicitWidth + 14
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.06)
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.family: Tokens.fontFamily
            font.pixelSize: Math.round(10.5)
            font.weight: Font.Medium
        }
    }

    Item {
        id: card
        objectName: "hireCard"
        width: 392
        height: 262
        x: 500 - width / 2
        y: 334 - height / 2 + hire.cardOffset
        scale: hire.cardScale
        opacity: hire.cardOpacity
        visible: opacity > 0.001
        enabled: hire.interactive

        SoftShadow {
            x: -spread
            y: 22 - spread
            width: card.width + 2 * spread
            height: card.height + 2 * spread
            radius: 20
            blur: 44
            spread: 54
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        Item {
            id: body
            anchors.fill: parent
            layer.enabled: hire.cardBlur > 0.1 && root.shaders
            layer.effect: Effects.FastBlur { radius: hire.cardBlur }

            Rectangle {
                anchors.fill: parent
                radius: 20
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0.15, 0.15, 0.15, 1) }
                    GradientStop { position: 1; color: Qt.rgba(0.095, 0.095, 0.095, 1) }
                }
            }
            // The accent tint, cut to the card's rounded outline.
            Shape {
                anchors.fill: parent
                readonly property real r: 20
                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: 0.12 * card.width
                        centerY: 0.42 * card.height
                        centerRadius: 260
                        focalX: centerX
                        focalY: centerY
                        GradientStop { position: 0; color: root.accentAt(0.16) }
                        GradientStop { position: 1; color: root.accentAt(0) }
                    }
                    startX: 20; startY: 0
                    PathLine { x: card.width - 20; y: 0 }
                    PathArc { x: card.width; y: 20; radiusX: 20; radiusY: 20 }
                    PathLine { x: card.width; y: card.height - 20 }
                    PathArc { x: card.width - 20; y: card.height; radiusX: 20; radiusY: 20 }
                    PathLine { x: 20; y: card.height }
                    PathArc { x: 0; y: card.height - 20; radiusX: 20; radiusY: 20 }
                    PathLine { x: 0; y: 20 }
                    PathArc { x: 20; y: 0; radiusX: 20; radiusY: 20 }
                }
            }
            // Inset so the square tiles stay inside the rounded corners.
            GrainOverlay {
                anchors.fill: parent
                anchors.margins: 6
                grainOpacity: 0.025
                base: 0.12
            }
            GradientRim {
                anchors.fill: parent
                radius: 20
                topColor: Qt.rgba(1, 1, 1, 0.28)
                bottomColor: Qt.rgba(1, 1, 1, 0.06)
            }
            Rectangle {
                width: 180
                height: 1
                x: (parent.width - width) / 2
                y: 0.5
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: root.accentAt(0) }
                    GradientStop { position: 0.5; color: root.accentAt(0.7) }
                    GradientStop { position: 1; color: root.accentAt(0) }
                }
            }

            Item {
                id: content
                anchors.fill: parent
                anchors.margins: 22

                Column {
                    width: parent.width
                    spacing: 0

                    // Proposal header
                    Item {
                        width: parent.width
                        height: 22
                        opacity: hire.headerOpacity
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 7
                            TourAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                name: hire.managerName
                                hue: 0.58
                                size: 18
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: hire.managerFirst
                                textFormat: Text.PlainText
                                color: "white"
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(11.5)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: hire.proposes
                                color: Qt.rgba(1, 1, 1, 0.5)
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(11.5)
                            }
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            height: 18
                            width: department.implicitWidth + 16
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.14)
                            Text {
                                id: department
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: hire.department
                                color: Qt.rgba(1, 1, 1, 0.55)
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(8.5)
                                font.bold: true
                                font.letterSpacing: 1.1
                            }
                        }
                    }

                    Item { width: 1; height: 18 }

                    // Candidate row
                    Row {
                        spacing: 16
                        Item {
                            id: portrait
                            objectName: "hirePortrait"
                            width: 64
                            height: 64
                            anchors.verticalCenter: parent.verticalCenter
                            // Hidden, it keeps its place so the name does not move.
                            opacity: hire.portraitOpacity
                            Shape {
                                width: 108.8
                                height: 108.8
                                anchors.centerIn: parent
                                opacity: hire.glowOpacity
                                ShapePath {
                                    strokeColor: "transparent"
                                    fillGradient: RadialGradient {
                                        centerX: 54.4
                                        centerY: 54.4
                                        centerRadius: 54.4
                                        focalX: 54.4
                                        focalY: 54.4
                                        GradientStop { position: 0; color: root.accentAt(0.35) }
                                        GradientStop { position: 1; color: root.accentAt(0) }
                                    }
                                    PathAngleArc {
                                        centerX: 54.4
                                        centerY: 54.4
                                        radiusX: 54.4
                                        radiusY: 54.4
                                        startAngle: 0
                                        sweepAngle: 360
                                    }
                                }
                            }
                            Item {
                                anchors.fill: parent
                                scale: hire.portraitScale
                                TourAvatar {
                                    anchors.centerIn: parent
                                    name: hire.candidateName
                                    hue: 0.52
                                    size: 64
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 72
                                    height: 72
                                    radius: 36
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: root.accentAt(0.5)
                                }
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 5
                            GlyphReveal {
                                objectName: "hireName"
                                text: hire.candidateName
                                progress: hire.nameReveal
                                window: 0.4
                                rise: 6
                                blur: 6
                                font.family: Tokens.fontFamily
                                font.pixelSize: 23
                                font.weight: Font.DemiBold
                                font.letterSpacing: -0.5
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: hire.title
                                color: Qt.rgba(1, 1, 1, 0.7)
                                font.family: Tokens.fontFamily
                                font.pixelSize: 13
                            }
                            Row {
                                topPadding: 2
                                spacing: 6
                                opacity: hire.metaOpacity
                                Repeater {
                                    model: hire.meta
                                    MetaTag { required property string modelData; text: modelData }
                                }
                            }
                        }
                    }

                    Item { width: 1; height: 16 }

                    GlyphReveal {
                        objectName: "hireQuote"
                        width: content.width
                        text: hire.quote
                        progress: hire.quoteReveal
                        window: 0.15
                        rise: 3
                        blur: 3
                        wrapMode: Text.WordWrap
                        lineSpacing: 2
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(12.5)
                        font.italic: true
                        color: Qt.rgba(1, 1, 1, 0.62)
                    }
                }

                // Bottom row: skills, then the hire button at the trailing edge.
                Row {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: (34 - 22) / 2
                    spacing: 5
                    Repeater {
                        model: hire.skills
                        Rectangle {
                            required property string modelData
                            required property int index
                            objectName: "hireSkill" + index
                            height: 22
                            width: skill.implicitWidth + 16
                            radius: 11
                            color: Qt.rgba(1, 1, 1, 0.07)
                            scale: hire.chipScales[index]
                            opacity: hire.chipOpacities[index]
                            Text {
                                id: skill
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: Qt.rgba(1, 1, 1, 0.75)
                                font.family: Tokens.fontFamily
                                font.pixelSize: Math.round(10.5)
                                font.weight: Font.Medium
                            }
                        }
                    }
                }

                Item {
                    id: button
                    objectName: "hireButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: buttonLabel.implicitWidth + 32
                    height: 34
                    opacity: hire.buttonOpacity
                    enabled: !hire.hired
                    Accessible.role: Accessible.Button
                    Accessible.name: hire.hired ? hire.hiredLabel : hire.hireLabel

                    readonly property color glow: hire.hired ? "#34c759" : "white"
                    SoftShadow {
                        x: -spread
                        y: -spread
                        width: button.width + 2 * spread
                        height: button.height + 2 * spread
                        radius: button.height / 2
                        blur: 12
                        spread: 16
                        color: button.glow
                        opacity: hire.buttonGlow
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: hire.hired ? Qt.rgba(0.3, 0.72, 0.47, 1) : "white"
                    }
                    Row {
                        id: buttonLabel
                        anchors.centerIn: parent
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: hire.hired
                            symbol: "checkmark"
                            size: Math.round(10.5)
                            font.bold: true
                            color: "white"
                        }
                        Text {
                            objectName: "hireButtonLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: hire.hired ? hire.hiredLabel : hire.hireLabel
                            textFormat: Text.PlainText
                            color: hire.hired ? "white" : "black"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !hire.hired
                            text: "\u21a9"
                            color: Qt.rgba(0, 0, 0, 0.35)
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.hireNow()
                    }
                }
            }
        }
    }
}
