import QtQuick
import QtQuick.Controls
import Didid

// The Apps page: the workspace's connected apps and the service's catalogue to connect
// more, or the way to the key while none works. The page keeps only its search, category
// and open sheet (in `appsPage`); every list and action is the apps centre's.
Item {
    id: root
    objectName: "appsView"
    property AppsCenter apps: AppModel.apps
    readonly property alias model: appsPage
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }

    AppsPageModel { id: appsPage; apps: root.apps }

    PageHeader {
        id: header
        width: parent.width
        title: "Apps"
        subtitle: appsPage.subtitle
        divider: true
        actions: appsPage.locked ? null : searchActions
    }
    Component {
        id: searchActions
        Item {
            property int density: 0
            implicitWidth: search.implicitWidth
            implicitHeight: 28
            HeaderSearchField {
                id: search
                objectName: "appsSearch"
                prompt: "Search apps"
                minWidth: 130
                idealWidth: 220
                width: 220
                text: appsPage.query
                onTextChanged: appsPage.query = text
            }
        }
    }

    AppsLocked {
        visible: appsPage.locked
        page: appsPage
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Flickable {
        id: scroller
        objectName: "appsScroll"
        visible: !appsPage.locked
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: content.height + 22 + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 28
            y: 22
            width: Math.min(scroller.width, 1080) - 56
            spacing: 30

            // The connect flow's error until dismissed.
            Rectangle {
                objectName: "appsErrorBanner"
                visible: appsPage.apps !== null && appsPage.apps.connectError.length > 0
                width: parent.width
                height: bannerRow.implicitHeight + 16
                radius: 10
                color: Qt.rgba(1, 0.58, 0, 0.08)
                border.width: 1
                border.color: Qt.rgba(1, 0.58, 0, 0.3)
                Item {
                    id: bannerRow
                    x: 14
                    y: 8
                    width: parent.width - 14 - 8
                    implicitHeight: Math.max(bannerText.implicitHeight, dismiss.implicitHeight)
                    Text {
                        id: bannerText
                        width: parent.width - dismiss.width - 12
                        text: appsPage.apps ? appsPage.apps.connectError : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Tokens.font(12.5)
                        color: ThemePalette.primary
                    }
                    ProfileTextButton {
                        id: dismiss
                        objectName: "appsDismissError"
                        anchors.right: parent.right
                        text: "Dismiss"
                        tone: "normal"
                        size: 12.5
                        onClicked: appsPage.dismissError()
                    }
                }
            }

            Column {
                objectName: "appsConnected"
                visible: appsPage.showConnected
                width: parent.width
                spacing: 12
                Row {
                    spacing: 6
                    Text { text: "Connected"; font: Tokens.font(13, Font.DemiBold); color: ThemePalette.primary }
                    Text {
                        textFormat: Text.PlainText
                        visible: appsPage.connectionCount > 0
                        text: appsPage.connectionCount
                        font: Tokens.font(13)
                        color: root.tint(0.45)
                    }
                }
                AppsLazyGrid {
                    id: cards
                    objectName: "appsConnectedGrid"
                    width: parent.width
                    viewport: scroller
                    cellHeight: 62
                    rowSpacing: 10
                    model: appsPage.apps ? appsPage.apps.connections : null
                    delegate: ConnectedAppCard {
                        required property var model
                        width: cards.cellWidth
                        row: model.row
                    }
                }
            }

            Column {
                objectName: "appsCatalog"
                width: parent.width
                spacing: 12
                Text {
                    visible: appsPage.searching
                    text: "Results"
                    font: Tokens.font(13, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Row {
                    visible: !appsPage.searching
                    width: parent.width
                    height: 28
                    spacing: 18
                    Text {
                        id: browse
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Browse"
                        font: Tokens.font(13, Font.DemiBold)
                        color: ThemePalette.primary
                    }
                    Flickable {
                        id: strip
                        objectName: "appsCategories"
                        width: parent.width - browse.width - 18
                        height: 28
                        clip: true
                        contentWidth: tabs.implicitWidth + 24
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        // Tabs running past the end fade out over its last 24 points: a
                        // gradient in the card's colour over them, which every renderer draws.
                        readonly property bool fading: contentWidth > width
                        PageTabs {
                            id: tabs
                            height: 28
                            spacing: 16
                            Repeater {
                                model: appsPage.tabs
                                PageTab {
                                    required property var modelData
                                    objectName: "appsTab_" + (modelData.id === "" ? "popular" : modelData.id)
                                    text: modelData.name
                                    selected: appsPage.category === modelData.id
                                    onClicked: appsPage.category = modelData.id
                                }
                            }
                        }
                    }
                }

                Row {
                    objectName: "appsCatalogStatus"
                    visible: appsPage.statusKind !== "grid"
                    topPadding: 20
                    bottomPadding: 20
                    spacing: 8
                    BusyIndicator {
                        visible: appsPage.statusKind === "loading"
                        running: visible
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "appsCatalogStatusText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, content.width - 24)
                        wrapMode: Text.Wrap
                        text: appsPage.statusText
                        textFormat: Text.PlainText
                        font: Tokens.font(12.5)
                        color: ThemePalette.secondary
                    }
                }

                AppsLazyGrid {
                    id: tiles
                    objectName: "appsCatalogGrid"
                    visible: appsPage.statusKind === "grid"
                    x: -10
                    width: parent.width + 20
                    viewport: scroller
                    cellHeight: 58
                    rowSpacing: 4
                    model: appsPage.apps ? appsPage.apps.catalog : null
                    delegate: CatalogTile {
                        required property var model
                        width: tiles.cellWidth
                        page: appsPage
                        slug: model.slug
                        name: model.name
                        summary: model.summary
                        logo: model.logo
                        connectable: model.connectable
                    }
                }

                Item {
                    visible: appsPage.showMore
                    width: parent.width
                    height: more.implicitHeight
                    ProfileTextButton {
                        id: more
                        objectName: "appsShowMore"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: appsPage.apps !== null && !appsPage.apps.loadingCatalog
                        text: enabled ? "Show more" : "Loading…"
                        tone: "normal"
                        size: 12.5
                        onClicked: appsPage.loadMore()
                    }
                }
            }
        }
    }

    // The category strip's fade: the card's colour, from clear to opaque over the strip's
    // last 24 points, above the tabs that run past its end.
    Rectangle {
        id: fade
        objectName: "appsCategoriesFade"
        parent: strip
        visible: strip.fading
        anchors.right: parent.right
        width: 24
        height: parent.height
        readonly property color card: ThemePalette.current.cardFill
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(fade.card.r, fade.card.g, fade.card.b, 0) }
            GradientStop { position: 1; color: Qt.rgba(fade.card.r, fade.card.g, fade.card.b, 1) }
        }
    }

    // The just-connected sheet over the whole appsPage.
    Item {
        id: overlay
        objectName: "appsSheetOverlay"
        anchors.fill: parent
        visible: opacity > 0
        opacity: appsPage.access !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.quick.duration } }
        Rectangle {
            objectName: "appsScrim"
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.35)
            TapHandler { onTapped: appsPage.closeSheet() }
        }
        Loader {
            id: sheet
            anchors.centerIn: parent
            active: appsPage.access !== ""
            scale: appsPage.access !== "" ? 1 : 0.96
            Behavior on scale { SpringMotion {} }
            sourceComponent: JustConnectedSheet {
                slug: appsPage.access
                onDone: appsPage.closeSheet()
            }
        }
    }
}
