import QtQuick
import QtQuick.Templates as T
import Didid

// The kit's check box: a rounded box in the theme's accent when on, an outline of the text
// colour when off, and its label as plain text in the text colour, so it reads on the light
// and the dark window alike. `toggled` and `checked` as the stock one.
T.CheckBox {
    id: control
    readonly property color ink: ThemePalette.primary
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 2
    spacing: 8
    hoverEnabled: true
    font: Tokens.font(12.5)
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        objectName: "plainCheckBoxBox"
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        color: control.checked ? ThemePalette.accent
                               : Qt.rgba(control.ink.r, control.ink.g, control.ink.b, control.hovered ? 0.08 : 0.03)
        border.width: control.checked ? 0 : 1.5
        border.color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b, control.visualFocus ? 0.7 : 0.4)
        Behavior on color { QuickMotion {} }
        SymbolIcon {
            anchors.centerIn: parent
            visible: control.checked
            symbol: "checkmark"
            size: 11
            font.weight: Font.Bold
            color: "white"
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
