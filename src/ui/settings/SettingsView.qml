import QtQuick
import QtQuick.Controls
import Didid

// The settings page: the sections in three groups at the left, the chosen section's pane
// at the right, made afresh at every change of section.
Item {
    id: root
    objectName: "page"
    readonly property string pageType: "SettingsView"
    SettingsPageModel { id: page }
    readonly property SettingsPageModel model: page
    // Beside the inspector or in a small window the section list and the margins give
    // room to the pane.
    readonly property bool narrow: width < 700

    // The panes other folders give the page, by section: the shell hands the phone's.
    property var hostedPanes: ({})
    readonly property var panes: Object.assign({
        "general": "GeneralSettingsPane.qml",
        "agents": "AgentsSettingsPane.qml",
        "company": "panes/CompanySettingsPane.qml",
        "repositories": "panes/RepositoriesSettingsPane.qml",
        "departments": "panes/DepartmentsSettingsPane.qml",
        "apps": "AppsSettingsPane.qml",
        "notifications": "NotificationsSettingsPane.qml",
        "advanced": "AdvancedSettingsPane.qml"
    }, hostedPanes)

    Item {
        id: sidebar
        width: root.narrow ? 150 : 210
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        Column {
            x: 10
            width: parent.width - 20
            spacing: 1
            Text {
                leftPadding: 10
                rightPadding: 10
                topPadding: 24
                bottomPadding: 10
                text: "Settings"
                textFormat: Text.PlainText
                font: Tokens.font(17, Font.DemiBold)
                color: ThemePalette.primary
            }
            Repeater {
                model: page.rows
                delegate: Loader {
                    required property bool header
                    required property string section
                    required property string title
                    required property string symbol
                    required property bool selected
                    width: parent.width
                    sourceComponent: header ? groupHeader : sectionRow
                }
            }
        }
    }
    Component {
        id: groupHeader
        Text {
            width: parent ? parent.width : 0
            leftPadding: 10
            rightPadding: 10
            topPadding: 16
            bottomPadding: 5
            text: parent ? parent.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Tokens.font(12)
            color: ThemePalette.secondary
        }
    }
    Component {
        id: sectionRow
        HoverRow {
            id: row
            readonly property Item host: parent
            objectName: host ? "settingsRow_" + host.section : ""
            width: host ? host.width : 0
            height: 30
            Rectangle {
                anchors.fill: parent
                radius: 7
                visible: row.host && row.host.selected
                color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
            }
            Row {
                x: 10
                height: parent.height
                spacing: 10
                SymbolIcon {
                    width: 18
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: row.host ? row.host.symbol : ""
                    size: 13
                    color: ThemePalette.secondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.host ? row.host.title : ""
                    textFormat: Text.PlainText
                    font: Tokens.font(13)
                    color: ThemePalette.primary
                    opacity: row.host && row.host.selected ? 1 : 0.85
                }
            }
            TapHandler { onTapped: if (row.host) page.choose(row.host.section) }
        }
    }

    Rectangle {
        id: divider
        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.07)
    }

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 26
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: paneLoader.height + 14 + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Loader {
            id: paneLoader
            objectName: "settingsPane"
            x: root.narrow ? 18 : 44
            y: 14
            width: Math.min(flick.width - 2 * x, 780)
            // A new pane at every change of section.
            sourceComponent: null
            Component.onCompleted: show()
            function show() { setSource(root.panes[page.section], {}) }
            Connections {
                target: page
                function onSectionChanged() {
                    paneLoader.source = ""
                    paneLoader.show()
                    flick.contentY = 0
                }
            }
        }
    }
}
