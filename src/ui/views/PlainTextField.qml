import QtQuick
import QtQuick.Templates as T
import Didid

// A one-line field in the theme's colours, light and dark (the style's field types black
// on a dark card); its placeholder is plain text, as what it shows may be a name.
T.TextField {
    id: control

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: 4

    font.family: Tokens.fontFamily
    color: ThemePalette.primary
    selectionColor: ThemePalette.selection
    selectedTextColor: ThemePalette.primary
    placeholderTextColor: ThemePalette.secondary
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText && (!control.activeFocus || control.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: control.renderType
    }

    // Opaque in the theme's window colour: a field may sit in a dialog of the style's own
    // (light) colours, where the theme's text would not read on a clear background.
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 24
        radius: 5
        color: ThemePalette.windowBackground
        border.width: 1
        border.color: control.activeFocus ? ThemePalette.accent : ThemePalette.hairline
    }
}
