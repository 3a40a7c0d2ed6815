import QtQuick
import Didid

// The sidebar column's content: a creation flow's step list while one is open, otherwise
// the main sidebar (made afresh after each flow, so every department starts unfolded).
Item {
    id: container
    clip: true

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: Shell.sidebarKind === "companyFlow" ? companyFlow
                         : Shell.sidebarKind === "hireFlow" ? hireFlow
                         : Shell.sidebarKind === "projectFlow" ? projectFlow : mainSidebar
        // A new sidebar moves in from the leading edge while fading in.
        onLoaded: if (Motion.enabled) enter.restart()
        NumberAnimation {
            id: enter
            target: loader.item
            property: "x"
            from: -24
            to: 0
            duration: 280
            easing.type: Easing.OutCubic
        }
    }

    Component {
        id: mainSidebar
        MainSidebar {}
    }
    Component {
        id: companyFlow
        CompanySidebar {}
    }
    Component {
        id: hireFlow
        HireSidebar {}
    }
    Component {
        id: projectFlow
        ProjectSidebar {}
    }
}
