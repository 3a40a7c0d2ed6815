import QtQuick
import QtQuick.Controls
import Didid

// A pop-up choice of {label, value}, as wide as its longest label; it shows `index` (none
// when -1) and `chosen` asks for another.
PlainComboBox {
    id: picker
    property var choices: []
    property int index: -1
    signal chosen(int index)
    model: choices
    textRole: "label"
    currentIndex: index
    displayText: currentIndex < 0 ? "" : currentText
    implicitHeight: 28
    implicitWidth: widest() + 44
    font: Tokens.font(13)
    opacity: enabled ? 1 : 0.45
    FontMetrics { id: metrics; font: picker.font }
    function widest() {
        let w = 60
        for (let i = 0; i < choices.length; ++i) w = Math.max(w, metrics.advanceWidth(choices[i].label))
        return Math.ceil(w)
    }
    contentItem: Text {
        leftPadding: 10
        rightPadding: 26
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        color: ThemePalette.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SymbolIcon {
        x: picker.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.up.chevron.down"
        size: 11
        color: ThemePalette.secondary
    }
    background: Rectangle {
        radius: 7
        color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b,
                       picker.pressed ? 0.1 : picker.hovered ? 0.05 : 0)
        border.width: 1
        border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.16)
    }
    onActivated: (i) => {
        currentIndex = Qt.binding(() => picker.index)
        picker.chosen(i)
    }
}
