import QtQuick
import QtQuick.Controls
import Didid

// The header's menu of routine templates: an entry chosen opens the editor of `routines` on
// that template's draft; nothing is stored before the editor saves. Below the header's
// full density it shows its symbol alone, on a square.
Item {
    id: root
    objectName: "newRoutineButton"
    // The routines list whose editor takes the draft.
    property RoutinesPageModel routines: null
    // The header's density: 0 full, 1 compact, 2 minimal.
    property int density: 0
    readonly property alias iconOnly: button.iconOnly
    readonly property alias square: button.square
    readonly property alias available: button.enabled
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    // Its own hover: a disabled button hears none, and its tip says why it is disabled.
    HoverHandler { id: hover }
    PlainTip.visible: hover.hovered
    PlainTip.text: routines ? routines.menuHelp : ""
    PlainTip.delay: 600

    HeaderButton {
        id: button
        anchors.fill: parent
        prominent: true
        square: root.density !== 0
        iconOnly: root.density !== 0
        symbol: "plus"
        text: "New routine"
        enabled: root.routines !== null && root.routines.canCreate
        onClicked: templateMenu.popup(button, 0, button.height + 4)
    }

    PlainMenu {
        id: templateMenu
        objectName: "newRoutineMenu"
        PlainMenuItem { objectName: "templateStandup"; symbol: "sun.max"; text: "Daily standup"; onTriggered: root.routines.startTemplate("standup") }
        PlainMenuItem { objectName: "templateRetro"; symbol: "arrow.counterclockwise"; text: "Weekly retro"; onTriggered: root.routines.startTemplate("retro") }
        PlainMenuItem { objectName: "templateSweep"; symbol: "tray.full"; text: "Inbox sweep"; onTriggered: root.routines.startTemplate("sweep") }
        PlainMenuSeparator {}
        PlainMenuItem { objectName: "templateCustom"; symbol: "slider.horizontal.3"; text: "Custom\u2026"; onTriggered: root.routines.startTemplate("custom") }
    }
}
