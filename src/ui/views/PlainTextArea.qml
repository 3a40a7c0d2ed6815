import QtQuick
import QtQuick.Templates as T
import Didid

// A text area in the theme's colours, light and dark (the style's area types black on a
// dark card); it edits plain text, and its placeholder is plain text too.
T.TextArea {
    id: control
    // A field of one line that wraps (a title): Tab and Shift+Tab move on to the next or
    // previous field instead of writing a tab into the text.
    property bool tabMovesFocus: false

    Keys.onTabPressed: event => control.moveFocus(event, true)
    Keys.onBacktabPressed: event => control.moveFocus(event, false)
    function moveFocus(event, forward) {
        if (!tabMovesFocus) {
            event.accepted = false
            return
        }
        event.accepted = true
        const next = control.nextItemInFocusChain(forward)
        if (next && next !== control) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding,
                            implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                             implicitBackgroundHeight + topInset + bottomInset,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    padding: 6
    leftPadding: padding + 4

    textFormat: TextEdit.PlainText
    font.family: Tokens.fontFamily
    color: ThemePalette.primary
    selectionColor: ThemePalette.selection
    selectedTextColor: ThemePalette.primary
    placeholderTextColor: ThemePalette.secondary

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
}
