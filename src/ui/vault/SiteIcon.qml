import QtQuick
import Didid

// A login's site as a square tile: the site's touch icon, else its favicon, else the first
// letter of the site's name; a key when the login has no site. Both pictures come through
// the logo cache, so each address is fetched at most once and then read from the disk.
Item {
    id: root
    property string site
    property real size: 32
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    readonly property string name: {
        if (site === "") return ""
        var labels = site.split(".").filter(function (l) { return l.length > 0 })
        return labels.length >= 2 ? labels[labels.length - 2] : labels.length === 1 ? labels[0] : site
    }
    readonly property string touchIconUrl: site === "" ? "" : "https://" + site + "/apple-touch-icon.png"
    readonly property string faviconUrl: site === "" ? "" : "https://" + site + "/favicon.ico"
    readonly property var touchSlot: touchIconUrl !== "" ? AppLogoStore.slot(touchIconUrl) : null
    // The favicon is asked for only once the touch icon has failed.
    readonly property string url: touchSlot === null ? "" : touchSlot.failed ? faviconUrl : touchIconUrl

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        visible: root.site === ""
        radius: 0.26 * root.size
        color: root.tint(0.07)
        SymbolIcon {
            anchors.centerIn: parent
            symbol: "key"
            size: 0.38 * root.size
            color: ThemePalette.secondary
        }
    }
    AppLogo {
        objectName: "siteIconLogo"
        visible: root.site !== ""
        url: root.url
        name: root.name
        size: root.size
    }
}
