import QtQuick
import QtQuick.Controls
import Didid

// The live view of one agent browser: header with the live dot and the control and
// window switches, the address bar, the page (watch-only until the CEO takes control),
// the status line and the newest steps.
Item {
    id: pane
    objectName: "browserPane"
    required property QtObject session
    property bool floating: false
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.45)

    BrowserPaneModel {
        id: pm
        session: pane.session
    }
    // The live dot follows the 20-second rule without other changes.
    Timer {
        interval: 2000
        running: true
        repeat: true
        onTriggered: pm.tick()
    }

    Column {
        anchors.fill: parent

        InspectorHeader {
            id: header
            width: parent.width
            title: pm.title
            subtitle: pm.subtitle
            closes: !pane.floating
            leading: LiveDot {
                anchors.centerIn: parent
                active: pm.live
            }

            AbstractButton {
                id: control
                objectName: "browserControl"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: controlLabel.implicitWidth + 20
                implicitHeight: 24
                hoverEnabled: true
                PlainTip.visible: hovered
                PlainTip.delay: 600
                PlainTip.text: pm.controlHelp
                background: Rectangle {
                    radius: 12
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   pm.inControl ? 0.85 : 0.07)
                    Behavior on color { QuickMotion {} }
                }
                contentItem: Text {
                    id: controlLabel
                    text: pm.controlLabel
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Tokens.fontFamily
                    font.pixelSize: Math.round(11.5)
                    font.weight: Font.Medium
                    color: pm.inControl ? ThemePalette.windowBackground : ThemePalette.primary
                }
                onClicked: pm.toggleControl()
            }
            Item { width: 4; height: 1 }
            InspectorIconButton {
                objectName: "browserWindowSwitch"
                anchors.verticalCenter: parent.verticalCenter
                symbol: pane.floating ? "sidebar.right" : "macwindow.on.rectangle"
                help: pane.floating ? "Put back in the sidebar" : "Open in a floating window"
                onClicked: pane.floating ? Inspector.dock(pm.employeeId) : Inspector.showFloating(pm.employeeId)
            }
        }

        // The address bar.
        Item {
            width: parent.width
            height: 38
            Row {
                x: 12
                width: parent.width - 24
                height: 28
                spacing: 4
                InspectorIconButton {
                    objectName: "browserBack"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pm.inControl
                    symbol: "chevron.left"
                    help: "Back"
                    onClicked: pm.goBack()
                }
                InspectorIconButton {
                    objectName: "browserReload"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pm.inControl
                    symbol: "arrow.clockwise"
                    help: "Reload"
                    onClicked: pm.reload()
                }
                Item { visible: pm.inControl; width: 2; height: 1 }
                Rectangle {
                    id: field
                    objectName: "browserAddress"
                    width: parent.width - x
                    height: 28
                    radius: 8
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.055)
                    HoverHandler { id: fieldHover }
                    PlainTip.visible: fieldHover.hovered && pm.url !== ""
                    PlainTip.delay: 600
                    PlainTip.text: pm.url
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 5
                        spacing: 7
                        SymbolIcon {
                            objectName: "browserScheme"
                            property string name: pm.schemeSymbol
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: name
                            size: 9.5
                            font.weight: Font.DemiBold
                            color: pane.tertiary
                        }
                        Row {
                            id: addressRow
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - trailingBox.width - 7
                            clip: true
                            Text {
                                objectName: "browserAddressHost"
                                visible: pm.addressPlain === ""
                                text: pm.addressHost
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                color: ThemePalette.primary
                            }
                            Text {
                                objectName: "browserAddressRest"
                                visible: pm.addressPlain === ""
                                width: Math.max(0, Math.min(implicitWidth, addressRow.width - x))
                                text: pm.addressRest
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                color: pane.tertiary
                            }
                            Text {
                                objectName: "browserAddressPlain"
                                visible: pm.addressPlain !== ""
                                width: Math.min(implicitWidth, addressRow.width)
                                text: pm.addressPlain
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                color: ThemePalette.secondary
                            }
                        }
                        Row {
                            id: trailingBox
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 7
                            BusyIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14
                                height: 14
                                running: pm.loading
                                visible: opacity > 0
                                opacity: pm.loading ? 1 : 0
                                Behavior on opacity { QuickMotion {} }
                            }
                            AbstractButton {
                                objectName: "browserOpenOutside"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: pm.opensOutside
                                implicitWidth: 18
                                implicitHeight: 18
                                hoverEnabled: true
                                PlainTip.visible: hovered
                                PlainTip.delay: 600
                                PlainTip.text: "Open this page in your browser"
                                contentItem: SymbolIcon {
                                    symbol: "arrow.up.right"
                                    size: 10
                                    font.weight: Font.DemiBold
                                    color: ThemePalette.secondary
                                }
                                onClicked: pm.openOutside()
                            }
                        }
                    }
                }
            }
        }

        // The page at 1280 by 800, scaled to the room.
        Item {
            id: pageBox
            width: parent.width
            readonly property real room: Math.max(120, pane.height - header.height - 38 - 34 - 120)
            readonly property real pageWidth: Math.max(0, Math.min(width - 24, room * 1.6))
            height: pageWidth / 1.6
            Rectangle {
                id: pageFrame
                x: (parent.width - width) / 2
                width: pageBox.pageWidth
                height: parent.height
                radius: 9
                color: "white"
                WebViewHost {
                    id: host
                    objectName: "browserHost"
                    anchors.fill: parent
                    session: pane.session
                    floating: pane.floating
                }
                Rectangle {
                    objectName: "browserBlankCover"
                    anchors.fill: parent
                    visible: pm.blank
                    radius: 9
                    color: ThemePalette.windowBackground
                    Text {
                        anchors.centerIn: parent
                        text: "Nothing open yet"
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: Math.round(12.5)
                        color: ThemePalette.secondary
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: "transparent"
                    border.width: pm.inControl ? 1.5 : 1
                    border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                          pm.inControl ? 0.45 : 0.1)
                    Behavior on border.color { QuickMotion {} }
                }
            }
        }

        // The status line.
        Item {
            width: parent.width
            height: 34
            Text {
                objectName: "browserStatus"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: used.visible ? used.left : parent.right
                anchors.rightMargin: used.visible ? 8 : 16
                anchors.verticalCenter: parent.verticalCenter
                text: pm.statusText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
                color: ThemePalette.secondary
            }
            RelativeTime {
                id: used
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: !pm.inControl
                date: new Date(pm.lastUsedMs)
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(11.5)
                color: pane.tertiary
            }
            Rectangle {
                x: 12
                width: parent.width - 24
                height: 1
                anchors.bottom: parent.bottom
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.06)
            }
        }

        // The newest steps first.
        ListView {
            id: steps
            objectName: "browserSteps"
            width: parent.width
            height: Math.max(0, pane.height - y)
            clip: true
            model: pm.steps
            boundsBehavior: Flickable.StopAtBounds
            header: Item { height: 0 }
            footer: Item { height: 12 }
            delegate: Item {
                id: stepRow
                required property string text
                required property string time
                required property bool newest
                width: steps.width
                height: 26
                Rectangle {
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -1
                    width: 5
                    height: 5
                    radius: 2.5
                    color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                   stepRow.newest ? 0.55 : 0.2)
                }
                Text {
                    x: 33
                    width: parent.width - x - stepTime.width - 26
                    anchors.verticalCenter: parent.verticalCenter
                    text: stepRow.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: stepRow.newest ? ThemePalette.primary : ThemePalette.secondary
                }
                Text {
                    id: stepTime
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: stepRow.time
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: pane.tertiary
                }
            }
        }
    }
}
