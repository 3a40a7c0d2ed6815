import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Didid

// The top row of the employee page: avatar, name, title and status, and, away from the
// chat, the pill back to it; at the trailing end the agent browser's button, Resume for a
// stopped employee, the actions menu's button and, beside another page, the split's close.
Item {
    id: root
    required property EmployeePageModel pageModel
    implicitHeight: 56
    // Nothing of the header draws over a page beside it.
    clip: true
    property bool made: false
    Component.onCompleted: made = true
    readonly property color tertiary: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g,
                                              ThemePalette.primary.b, 0.45)

    RowLayout {
        id: headerRow
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 12
        spacing: 12
        // The width the row needs beside the pill, the name at its shortest: short of room
        // for the pill's label the pill keeps its symbol and cross, short of that it steps
        // aside (the actions menu leads back to the chat too); the menu's button always stays.
        readonly property real needs: 30 + 12 + Math.min(nameColumn.ideal, 80) + 12 + 12 + 8 + 12 + controls.width
        readonly property bool pillLabelled: width >= needs + backToChatHost.labelledWidth
        readonly property bool pillFits: width >= needs + backToChatHost.labelledWidth - backToChatHost.labelWidth

        StatusAvatar {
            Layout.alignment: Qt.AlignVCenter
            name: root.pageModel.name
            avatar: root.pageModel.avatar
            status: root.pageModel.status
            size: 30
        }
        Column {
            id: nameColumn
            Layout.alignment: Qt.AlignVCenter
            // Its whole width when there is room, and it gives way first for nothing else.
            readonly property real ideal: Math.max(nameText.implicitWidth,
                                                   titleText.implicitWidth + 2 * statusLine.spacing
                                                   + dot.implicitWidth + statusText.implicitWidth)
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(ideal, 40)
            Layout.preferredWidth: ideal
            Layout.maximumWidth: ideal
            spacing: 1
            Text {
                id: nameText
                objectName: "employeeName"
                width: parent.width
                text: root.pageModel.name
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: Math.round(14.5)
                font.weight: Font.DemiBold
                color: ThemePalette.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                id: statusLine
                width: parent.width
                spacing: 5
                Text {
                    id: titleText
                    objectName: "employeeTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, Math.max(0, statusLine.width - 2 * statusLine.spacing
                                                            - dot.implicitWidth - statusText.implicitWidth))
                    text: root.pageModel.title
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: ThemePalette.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: dot
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u00b7"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: ThemePalette.secondary
                }
                Text {
                    id: statusText
                    textFormat: Text.PlainText
                    objectName: "employeeStatus"
                    readonly property string status: root.pageModel.status
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.pageModel.statusLabel
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: root.pageModel.statusColoured ? Tokens.employeeStatusColor(status) : ThemePalette.secondary
                }
            }
        }

        // Made away from the chat and kept until it has faded out: on the chat, where a page
        // opens most, it is not made at all.
        Loader {
            id: backToChatHost
            Layout.alignment: Qt.AlignVCenter
            readonly property bool shown: root.pageModel.tab !== "Chat"
            readonly property real labelledWidth: item ? item.labelledWidth : 0
            readonly property real labelWidth: item ? item.labelWidth : 0
            property bool fading: false
            onShownChanged: fading = !shown && item !== null && item.opacity > 0
            active: shown || fading
            visible: item !== null && headerRow.pillFits
            sourceComponent: Component {
                AbstractButton {
                    id: backToChat
                    objectName: "backToChat"
                    // Made with the header it shows at once; made later it comes in.
                    property bool shown: !root.made
                    Component.onCompleted: shown = Qt.binding(() => backToChatHost.shown)
                    onOpacityChanged: if (opacity === 0) backToChatHost.fading = false
                    // Comes and goes with the page's spring, growing from 0.9 and fading.
                    enabled: shown
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.9
                    Behavior on opacity { SpringMotion {} }
                    Behavior on scale { SpringMotion {} }
                    readonly property real labelledWidth: tabSymbol.implicitWidth + tabLabel.implicitWidth + tabCross.implicitWidth
                                                          + 2 * backRow.spacing + 20
                    readonly property real labelWidth: tabLabel.implicitWidth + backRow.spacing
                    implicitWidth: backRow.implicitWidth + 20
                    implicitHeight: 24
                    hoverEnabled: true
                    PlainTip.visible: hovered
                    PlainTip.text: "Back to the chat"
                    onClicked: root.pageModel.showTab("Chat")
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                                       backToChat.hovered ? 0.1 : 0.07)
                    }
                    contentItem: Item {
                        Row {
                            id: backRow
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolIcon {
                                id: tabSymbol
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: root.pageModel.tabSymbol
                                size: 10.5
                                font.weight: Font.DemiBold
                                color: ThemePalette.primary
                            }
                            Text {
                                id: tabLabel
                                anchors.verticalCenter: parent.verticalCenter
                                visible: headerRow.pillLabelled
                                text: root.pageModel.tab
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: ThemePalette.primary
                            }
                            SymbolIcon {
                                id: tabCross
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "xmark"
                                size: 8
                                font.weight: Font.Bold
                                color: root.tertiary
                            }
                        }
                    }
                }
            }
        }

        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }

        Row {
            id: controls
            objectName: "employeeControls"
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            // The agent browser's button, by file; it takes no room without a browser.
            Loader {
                id: browserButton
                anchors.verticalCenter: parent.verticalCenter
                function host() {
                    source = ""
                    const url = root.pageModel.viewSource("browser/BrowserButton.qml")
                    if (url.toString() !== "") setSource(url, {employeeId: root.pageModel.employeeId})
                }
                Component.onCompleted: host()
                Connections {
                    target: root.pageModel
                    function onEmployeeIdChanged() { browserButton.host() }
                }
            }
            // The buttons not shown are made only when they are: the page comes with the click.
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: root.pageModel.offersResume
                sourceComponent: Component {
                    SoftButton {
                        objectName: "employeeResume"
                        text: "Resume"
                        symbol: "play.fill"
                        onClicked: root.pageModel.resume()
                    }
                }
            }
            HeaderIconButton {
                objectName: "employeeMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "ellipsis"
                help: "Views and actions"
                active: root.pageModel.menuOpen
                onClicked: root.pageModel.toggleMenu()
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: root.pageModel.compact
                sourceComponent: Component {
                    HeaderIconButton {
                        objectName: "closeSplit"
                        symbol: "xmark"
                        help: "Close split view"
                        onClicked: root.pageModel.closeSplit()
                    }
                }
            }
        }
    }
}
