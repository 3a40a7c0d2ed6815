import QtQuick
import QtQuick.Controls
import Didid

// The workspace's navigation: top bar, project header, search, the scrolling list (pages,
// pinned people, the team by department, hire), a notice and the footer.
Item {
    id: main
    objectName: "mainSidebar"

    SidebarModel {
        id: sb
        // The project swipe listens while the sidebar is on screen.
        swipeEnabled: main.visible
    }

    Column {
        id: top
        width: parent.width

        SidebarChrome {}

        ProjectHeader {
            x: 10
            width: parent.width - 20
            sidebar: sb
        }
        Item { width: 1; height: 8 }

        // The search button opens the command palette with an empty query.
        Rectangle {
            id: search
            objectName: "sidebarSearch"
            x: 10
            width: parent.width - 20
            height: 36
            radius: 9
            color: Qt.rgba(ThemePalette.onGlass.r, ThemePalette.onGlass.g, ThemePalette.onGlass.b, 0.09)
            SymbolIcon {
                id: glass
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass"
                size: 12.5
                font.weight: Font.Medium
                color: ThemePalette.onGlass
                opacity: 0.75
            }
            Text {
                anchors.left: glass.right
                anchors.leftMargin: 8
                anchors.right: hint.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Search or ask…"
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                color: ThemePalette.onGlassSecondary
                elide: Text.ElideRight
            }
            Text {
                id: hint
                anchors.right: parent.right
                anchors.rightMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                text: "Ctrl+K"
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: ThemePalette.onGlassSecondary
            }
            TapHandler { onTapped: sb.search() }
        }
        Item { width: 1; height: 10 }
    }

    Flickable {
        id: scroller
        anchors.top: top.bottom
        anchors.bottom: notice.top
        width: parent.width
        contentHeight: list.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list
            x: 10
            width: scroller.width - 20
            spacing: 2

            Repeater {
                model: sb.navRows
                delegate: SidebarRow {
                    id: navRow
                    required property var model
                    objectName: "nav-" + model.route
                    width: list.width
                    title: model.title
                    symbol: model.symbol
                    selected: model.selected
                    selectsOnPress: true
                    trailing: model.text === "" ? null
                              : model.trailing === "badge" ? badge
                              : model.trailing === "working" ? working : count
                    onClicked: sb.navigate(model.route)

                    Component {
                        id: badge
                        CountBadge {
                            count: navRow.model.count
                            tint: navRow.model.decisionTint ? Qt.rgba(1, 0.42, 0.35, 1) : null
                        }
                    }
                    Component {
                        id: working
                        Text {
                            textFormat: Text.PlainText
                            text: navRow.model.text
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: ThemePalette.onGlassSecondary
                        }
                    }
                    Component {
                        id: count
                        Text {
                            textFormat: Text.PlainText
                            text: navRow.model.text
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: ThemePalette.onGlassSecondary
                        }
                    }
                }
            }

            SectionLabel {
                visible: sb.pinned.count > 0
                text: "Pinned"
            }
            Repeater {
                model: sb.pinned
                delegate: EmployeeRow {
                    required property var model
                    width: list.width
                    sidebar: sb
                    employee: model
                }
            }

            SectionLabel {
                visible: sb.teamLabel
                text: "Team"
            }
            // A workspace may have hundreds: only the departments in view are made.
            ViewportList {
                objectName: "sidebarDepartments"
                visible: count > 0
                width: list.width
                spacing: list.spacing
                model: sb.departments
                delegate: DepartmentBlock {
                    required property var model
                    width: list.width
                    sidebar: sb
                    department: model
                }
            }
            Repeater {
                model: sb.loose
                delegate: EmployeeRow {
                    required property var model
                    width: list.width
                    sidebar: sb
                    employee: model
                }
            }

            Item { width: 1; height: 2 }
            SidebarRow {
                objectName: "hireSomeone"
                width: list.width
                title: "Hire someone"
                symbol: "plus"
                dimmed: true
                onClicked: sb.hireSomeone()
            }
        }
    }

    NoticePill {
        id: notice
        objectName: "sidebarNotice"
        anchors.bottom: footer.top
        width: parent.width
        visible: sb.notice.text !== undefined
        height: visible ? implicitHeight : 0
        text: sb.notice.text ?? ""
        symbol: sb.notice.symbol ?? ""
        onClicked: sb.noticeClicked()
    }

    Item {
        id: footer
        objectName: "sidebarFooter"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        x: 10
        width: parent.width - 20
        height: 40

        ChromeIconButton {
            id: workspaces
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            symbol: "square.grid.2x2"
            help: "All workspaces (Ctrl+Shift+W)"
            onClicked: sb.showWorkspaces()
        }
        ChromeIconButton {
            id: settings
            anchors.left: workspaces.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "gearshape"
            help: "Settings (Ctrl+,)"
            onClicked: sb.openSettings()
        }
        Row {
            // Centred between the settings and the new-project buttons.
            x: settings.x + settings.width + (newProject.x - settings.x - settings.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 9
            Repeater {
                model: sb.projects
                delegate: ProjectDot {
                    required property var model
                    project: model
                    onClicked: sb.selectProject(model.id)
                }
            }
        }
        ChromeIconButton {
            id: newProject
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "plus"
            help: "New project (Ctrl+Shift+P)"
            onClicked: sb.newProject()
        }
    }
}
