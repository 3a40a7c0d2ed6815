import QtQuick
import Didid

// Every design-system component on the themed background, in the light or dark
// appearance (`dark`). The interface tests render it headless and check its pixels;
// add new shared components to a section here.
Item {
    id: root
    property bool dark: false
    property var theme: ThemePalette.defaultTheme()
    readonly property var pal: ThemePalette.make(theme, dark)
    width: 1690
    height: 920

    // Section captions (inline components cannot see this file's ids, so colours are passed).
    component Caption: Text {
        textFormat: Text.PlainText
        property var spacePalette
        color: spacePalette ? spacePalette.onGlassSecondary : "grey"
        font: Tokens.sidebarSection
    }
    component CardCaption: Text {
        textFormat: Text.PlainText
        property var spacePalette
        color: spacePalette ? spacePalette.secondary : "grey"
        font: Tokens.sidebarSection
    }

    SpaceBackground {
        objectName: "background"
        anchors.fill: parent
        spacePalette: root.pal
    }
    WindowConfigurator {
        objectName: "windowChrome"
        ink: root.pal.onGlass
    }

    // ---- Sidebar column
    Column {
        id: sidebar
        x: 10
        y: 52
        width: Tokens.sidebarWidth - 20
        spacing: 2
        Caption { spacePalette: root.pal; text: "Workspace"; leftPadding: 10; bottomPadding: 4 }
        SidebarRow {
            objectName: "rowSelected"
            width: parent.width
            title: "Floor"
            symbol: "square.grid.2x2"
            selected: true
            spacePalette: root.pal
        }
        SidebarRow {
            width: parent.width
            title: "Inbox"
            symbol: "tray"
            spacePalette: root.pal
            trailing: Component { CountBadge { count: 7; spacePalette: root.pal } }
        }
        SidebarRow {
            width: parent.width
            title: "Approvals waiting"
            symbol: "checkmark.seal"
            spacePalette: root.pal
            trailing: Component { CountBadge { count: 120; tint: Tokens.indigo; spacePalette: root.pal } }
        }
        SidebarRow {
            width: parent.width
            title: "Archived projects (dimmed row)"
            symbol: "folder"
            dimmed: true
            spacePalette: root.pal
        }
        SidebarRow {
            width: parent.width
            title: "A very long row title that is cut off with an ellipsis"
            symbol: "doc.text"
            spacePalette: root.pal
        }
        SidebarRow {
            width: parent.width
            title: "Unmapped symbol"
            symbol: "no.such.symbol.name"
            spacePalette: root.pal
        }
        Caption { spacePalette: root.pal; text: "Team"; leftPadding: 10; topPadding: 10; bottomPadding: 4 }
        Repeater {
            model: [{ name: "Ada Lovelace", status: "working", avatar: {} },
                    { name: "Grace Hopper", status: "waitingOnHuman", avatar: { emoji: "🦊" } },
                    { name: "linus", status: "idle", avatar: {} },
                    { name: "Margaret Hamilton", status: "error", avatar: {} },
                    { name: "Off Line", status: "offline", avatar: {} }]
            delegate: SidebarRow {
                required property var modelData
                width: sidebar.width
                title: modelData.name
                spacePalette: root.pal
                leading: Component {
                    StatusAvatar {
                        name: modelData.name
                        avatar: modelData.avatar
                        status: modelData.status
                        size: 18
                        spacePalette: root.pal
                    }
                }
            }
        }
        Caption { spacePalette: root.pal; text: "Field and chrome"; leftPadding: 10; topPadding: 10; bottomPadding: 4 }
        GlassField {
            objectName: "glassField"
            width: parent.width
            placeholder: "Search"
            symbol: "magnifyingglass"
            spacePalette: root.pal
        }
        Item { width: 1; height: 6 }
        GlassField {
            width: parent.width
            text: "Typed text"
            symbol: "pencil"
            spacePalette: root.pal
        }
        Row {
            spacing: 2
            topPadding: 6
            ChromeIconButton { symbol: "sidebar.left"; help: "Hide sidebar"; spacePalette: root.pal }
            ChromeIconButton { symbol: "chevron.left"; help: "Back"; spacePalette: root.pal }
            ChromeIconButton { symbol: "chevron.right"; help: "Forward"; spacePalette: root.pal }
            ChromeIconButton { symbol: "magnifyingglass"; help: "Search"; spacePalette: root.pal }
        }
    }

    // ---- Content card
    ContentCard {
        id: card
        objectName: "contentCard"
        x: Tokens.sidebarWidth
        y: Tokens.cardInset
        width: 700
        height: root.height - 2 * Tokens.cardInset
        spacePalette: root.pal

        Column {
            width: card.width - 2
            spacing: 0
            CardHeader {
                width: parent.width
                title: "Design system"
                subtitle: "Every shared control in one place"
                spacePalette: root.pal
                trailing: Component { SoftButton { text: "Soft button"; spacePalette: root.pal } }
            }
            Column {
                x: 28
                width: parent.width - 56
                spacing: 12
                CardCaption { spacePalette: root.pal; text: "Buttons and pills" }
                Row {
                    spacing: 10
                    PrimaryButton { objectName: "primaryButton"; width: 200; text: "Primary button" }
                    SoftButton { objectName: "softButton"; text: "Soft"; spacePalette: root.pal }
                    SoftButton { text: "Another soft button"; spacePalette: root.pal }
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Pill { text: "Pill"; spacePalette: root.pal }
                    Pill { text: "With colour and symbol"; tintColor: "red"; symbol: "bolt"; spacePalette: root.pal }
                    Pill { text: "A long pill text stays on one line"; spacePalette: root.pal }
                }
                CardCaption { spacePalette: root.pal; text: "Employee and task status" }
                Row {
                    spacing: 14
                    Repeater {
                        model: ["offline", "idle", "queued", "working", "waitingOnHuman", "blocked", "error", "paused"]
                        delegate: Row {
                            required property string modelData
                            spacing: 4
                            StatusDot { anchors.verticalCenter: parent.verticalCenter; status: parent.modelData; size: 9 }
                            Text { textFormat: Text.PlainText; text: parent.modelData; color: root.pal.secondary; font.family: Tokens.fontFamily; font.pixelSize: 11 }
                        }
                    }
                }
                Row {
                    spacing: 6
                    Repeater {
                        model: ["backlog", "todo", "inProgress", "inReview", "blocked", "done", "cancelled"]
                        delegate: Rectangle {
                            required property string modelData
                            width: 78
                            height: 18
                            radius: 9
                            color: Tokens.taskStatusColor(modelData)
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: parent.modelData; color: "white"; font.family: Tokens.fontFamily; font.pixelSize: Math.round(10.5); font.weight: Font.DemiBold }
                        }
                    }
                }
                CardCaption { spacePalette: root.pal; text: "Avatars" }
                Row {
                    spacing: 12
                    AvatarView { name: "zir lee young"; size: 40; spacePalette: root.pal }
                    AvatarView { name: "Grace Hopper"; avatar: ({ emoji: "🐙" }); size: 40; spacePalette: root.pal }
                    StatusAvatar { name: "Ada Lovelace"; status: "working"; size: 40; spacePalette: root.pal }
                    StatusAvatar { name: "Bo"; status: "blocked"; size: 28; spacePalette: root.pal }
                    StatusAvatar { name: "Cy"; status: "paused"; size: 20; spacePalette: root.pal }
                }
                CardCaption { spacePalette: root.pal; text: "Surfaces" }
                Row {
                    spacing: 10
                    Surface {
                        objectName: "surface"
                        width: 200
                        height: 64
                        spacePalette: root.pal
                        Text { text: "A surface"; color: root.pal.primary; font.family: Tokens.fontFamily; font.pixelSize: 13 }
                    }
                    Surface {
                        width: 200
                        height: 64
                        hoverable: true
                        spacePalette: root.pal
                        Text { text: "A hoverable surface"; color: root.pal.primary; font.family: Tokens.fontFamily; font.pixelSize: 13 }
                    }
                }
                Item {
                    width: parent.width
                    height: 190
                    EmptyState {
                        anchors.fill: parent
                        symbol: "tray"
                        title: "Nothing here yet"
                        message: "When your team asks you something, it shows up here. A long message wraps into centred lines no wider than 340 points."
                        spacePalette: root.pal
                    }
                }
                CardCaption { spacePalette: root.pal; text: "Symbols: " + Symbols.names().length + " mapped" }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: Symbols.names().slice(0, 60)
                        delegate: SymbolIcon { required property string modelData; symbol: modelData; size: 16; color: root.pal.primary }
                    }
                }
            }
        }
    }

    // ---- Theme controls (always dark)
    ThemeEditor {
        objectName: "themeEditor"
        x: Tokens.sidebarWidth + 700 + 16
        y: Tokens.cardInset
        theme: root.theme
        onEdited: t => root.theme = t
    }
    // Theme previews as workspace tiles draw them (dark appearance): one, two and three colours.
    Row {
        x: Tokens.sidebarWidth + 700 + 16
        y: 500
        spacing: 12
        component Tile: Item {
            property var theme
            width: 112
            height: 100
            SpaceBackground {
                anchors.fill: parent
                spacePalette: ThemePalette.make(parent.theme, true)
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.15)
            }
        }
        Tile {
            objectName: "tile0"
            theme: ({ mode: "auto", colors: [{ x: 0.56, y: 0.3 }], grain: 0.4, intensity: 0.7 })
        }
        Tile {
            objectName: "tile1"
            theme: ({ mode: "auto", colors: [{ x: 0.95, y: 0.2 }, { x: 0.13, y: 0.4 }], grain: 0.5, intensity: 0.9 })
        }
        Tile {
            objectName: "tile2"
            theme: ({ mode: "auto", colors: [{ x: 0.0, y: 0.1 }, { x: 0.33, y: 0.3 }, { x: 0.66, y: 0.2 }], grain: 0.6, intensity: 1 })
        }
    }
    ThemeStudio {
        objectName: "themeStudio"
        x: Tokens.sidebarWidth + 700 + 16
        y: root.height - height - Tokens.cardInset
        width: 700
        theme: root.theme
        onEdited: t => root.theme = t
    }
}
