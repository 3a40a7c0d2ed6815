import QtQuick
import Didid

// A login's site as a square tile: the first letter of the site's name, or a key when the
// login has no site.
Rectangle {
    id: root
    property string site
    property real size: 32
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    readonly property string letter: {
        if (site === "") return ""
        var labels = site.split(".").filter(function (l) { return l.length > 0 })
        var name = labels.length >= 2 ? labels[labels.length - 2] : labels.length === 1 ? labels[0] : site
        return name.charAt(0).toUpperCase()
    }

    width: size
    height: size
    radius: 0.26 * size
    color: site === "" ? tint(0.07) : Qt.rgba(1, 1, 1, 0.94)
    border.width: site === "" ? 0 : 0.5
    border.color: Qt.rgba(0, 0, 0, 0.08)

    SymbolIcon {
        anchors.centerIn: parent
        visible: root.site === ""
        symbol: "key"
        size: 0.38 * root.size
        color: ThemePalette.secondary
    }
    Text {
        anchors.centerIn: parent
        visible: root.site !== ""
        text: root.letter
        textFormat: Text.PlainText
        font: Tokens.font(0.44 * root.size, Font.DemiBold)
        color: Qt.rgba(0, 0, 0, 0.55)
    }
}
