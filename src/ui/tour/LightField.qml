import QtQuick
import Didid

// The tour's backdrop: the drifting mesh of dark greys for the scene, with the grain over
// it. Fills whatever it is given and takes no pointer events.
Item {
    id: root
    property string scene: "hello"
    // By default the field follows the system clock; set live false to drive `time`.
    property alias live: mesh.live
    property alias time: mesh.time
    property alias levels: mesh.levels
    enabled: false

    LightFieldMesh {
        id: mesh
        anchors.fill: parent
        scene: root.scene
    }
    GrainOverlay {
        anchors.fill: parent
        grainOpacity: 0.07
        base: 0.1
    }
}
