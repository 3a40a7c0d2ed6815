import QtQuick
import Didid

// The staged office: the 1000 by 600 canvas scaled uniformly into the space given and
// centred, with every element stacked on it and driven by the one clock.
Item {
    id: stage
    objectName: "tourStage"
    property TourClock clock
    property TourActions actions
    readonly property real canvasScale: Math.min(width / 1000, height / 600)

    Item {
        id: canvas
        objectName: "tourCanvas"
        width: 1000
        height: 600
        anchors.centerIn: parent
        scale: stage.canvasScale

        Departments { clock: stage.clock }
        OrgEdges { clock: stage.clock }
        SubAgents { clock: stage.clock }
        ProjectCarousel { clock: stage.clock; actions: stage.actions }
        YouChip { clock: stage.clock }
        Repeater {
            model: stage.clock ? stage.clock.cast : []
            PersonNode {
                required property string modelData
                clock: stage.clock
                personId: modelData
            }
        }
        PromptPill { clock: stage.clock }
        ProposedHire { clock: stage.clock; actions: stage.actions }
        EngineCheck { clock: stage.clock; actions: stage.actions }
        AppointmentCard { clock: stage.clock }
    }
}
