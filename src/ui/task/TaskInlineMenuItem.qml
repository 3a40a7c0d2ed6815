import QtQuick
import QtQuick.Controls
import Didid

// An entry of a task page menu: plain text (names come from the workspace), with a check
// mark on the current choice. The mark follows `current` again after every click, since
// the stored value, not the click, decides it.
PlainMenuItem {
    id: root
    property bool current: false
    checkable: current || pickerEntry
    // An entry of a choice list (a mark shows on the current one).
    property bool pickerEntry: true
    checked: current
    onTriggered: root.checked = Qt.binding(() => root.current)
    contentItem: Text {
        leftPadding: root.checkable && root.indicator ? root.indicator.width + root.spacing : 0
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Tokens.font(13, Font.Normal)
        color: root.enabled ? ThemePalette.primary : ThemePalette.secondary
        verticalAlignment: Text.AlignVCenter
    }
}
