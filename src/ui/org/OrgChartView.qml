import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Didid

// The Org Chart page: the reporting lines as a tree on a canvas that pans (drag the
// background), zooms (the zoom control, a pinch, Ctrl+wheel) and fits the window, with a
// box behind each department, the connectors, the message pulses, the CEO's node and one
// node per employee. Dragging someone onto another node (or the CEO's) asks to move them
// under that manager. The state and the rules live in OrgChartModel.
Item {
    id: page
    objectName: "page"
    readonly property string pageType: "OrgChartView"
    readonly property string heading: "Org Chart"
    readonly property string employeeMime: "application/x-didid-employee"
    readonly property alias model: orgChart

    OrgChartModel { id: orgChart }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CardHeader {
            Layout.fillWidth: true
            title: "Org Chart"
            subtitle: orgChart.subtitle
            trailing: Component {
                Row {
                    spacing: 8
                    OrgZoomControl { chart: orgChart }
                    SoftButton {
                        objectName: "orgHireButton"
                        text: "Hire"
                        onClicked: orgChart.hire("")
                    }
                }
            }
        }

        Item {
            id: area
            objectName: "orgChartArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            onWidthChanged: orgChart.setViewport(width, height)
            onHeightChanged: orgChart.setViewport(width, height)
            Component.onCompleted: orgChart.setViewport(width, height)

            OrgDotGrid {
                anchors.fill: parent
                offsetX: canvas.x
                offsetY: canvas.y
            }

            // The background: a drag of 10 points or more pans; a press here never moves
            // the window.
            MouseArea {
                objectName: "orgPanArea"
                anchors.fill: parent
                preventStealing: true
                property real startX: 0
                property real startY: 0
                property bool panning: false
                onPressed: (mouse) => {
                    startX = mouse.x
                    startY = mouse.y
                    panning = false
                }
                onPositionChanged: (mouse) => {
                    const dx = mouse.x - startX, dy = mouse.y - startY
                    if (!panning && Math.sqrt(dx * dx + dy * dy) >= 10) panning = true
                    if (panning) orgChart.pan(dx, dy)
                }
                onReleased: {
                    panning = false
                    orgChart.endPan()
                }
                onCanceled: {
                    panning = false
                    orgChart.endPan()
                }
            }

            // The chart at its own size, scaled about its top-left corner and moved by the
            // offset. Fits and the zoom buttons glide there; gestures follow at once.
            Item {
                id: canvas
                objectName: "orgCanvas"
                width: orgChart.chartWidth
                height: orgChart.chartHeight
                transformOrigin: Item.TopLeft

                Connections {
                    target: orgChart
                    function onViewChanged() { canvas.follow() }
                }
                Component.onCompleted: follow()
                function follow() {
                    glide.stop()
                    if (orgChart.animated && Motion.enabled) {
                        glideX.to = orgChart.offsetX
                        glideY.to = orgChart.offsetY
                        glideScale.to = orgChart.zoom
                        glide.start()
                    } else {
                        canvas.x = orgChart.offsetX
                        canvas.y = orgChart.offsetY
                        canvas.scale = orgChart.zoom
                    }
                }
                ParallelAnimation {
                    id: glide
                    SpringMotion { id: glideX; target: canvas; property: "x" }
                    SpringMotion { id: glideY; target: canvas; property: "y" }
                    SpringMotion { id: glideScale; target: canvas; property: "scale" }
                }

                Repeater {
                    model: orgChart.groups
                    delegate: OrgDepartmentGroup {
                        required property string groupId
                        required property string groupName
                        required property real boxX
                        required property real boxY
                        required property real boxWidth
                        required property real boxHeight
                        objectName: "orgGroup_" + groupId
                        name: groupName
                        x: boxX
                        y: boxY
                        width: boxWidth
                        height: boxHeight
                        Behavior on x { SpringMotion {} }
                        Behavior on y { SpringMotion {} }
                        Behavior on width { SpringMotion {} }
                        Behavior on height { SpringMotion {} }
                    }
                }

                Shape {
                    objectName: "orgConnectors"
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.2)
                        strokeWidth: 1
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: orgChart.connectors }
                    }
                }

                OrgPulseLayer {
                    anchors.fill: parent
                    chart: orgChart
                }

                OrgRootNode {
                    id: rootNode
                    objectName: "orgRootNode"
                    visible: orgChart.rootFrame.width > 0
                    chart: orgChart
                    targeted: orgChart.dropTarget === "__ceo__"
                    x: orgChart.rootFrame.x + orgChart.rootFrame.width / 2 - width / 2
                    y: orgChart.rootFrame.y
                    Behavior on x { SpringMotion {} }
                    DropArea {
                        objectName: "orgRootDrop"
                        anchors.fill: parent
                        keys: [page.employeeMime]
                        onEntered: orgChart.enterTarget("__ceo__")
                        onExited: orgChart.leaveTarget("__ceo__")
                        onDropped: (drop) => {
                            orgChart.dropOnRoot(page.draggedId(drop))
                            drop.accept()
                        }
                    }
                }

                Repeater {
                    model: orgChart.nodes
                    delegate: Item {
                        id: slot
                        required property string employeeId
                        required property string name
                        required property string title
                        required property string line
                        required property var avatar
                        required property string status
                        required property string tooltip
                        required property string hireReportTitle
                        required property string pinTitle
                        required property real nodeX
                        required property real nodeY
                        objectName: "orgNode_" + employeeId
                        x: nodeX
                        y: nodeY
                        width: 180
                        height: 54
                        Behavior on x { SpringMotion {} }
                        Behavior on y { SpringMotion {} }

                        OrgNode {
                            id: node
                            chart: orgChart
                            employeeId: slot.employeeId
                            name: slot.name
                            title: slot.title
                            line: slot.line
                            avatar: slot.avatar
                            status: slot.status
                            tooltip: slot.tooltip
                            hireReportTitle: slot.hireReportTitle
                            pinTitle: slot.pinTitle
                            targeted: orgChart.dropTarget === slot.employeeId
                            dragTarget: preview
                            onDragReleased: preview.Drag.drop()
                        }
                        DropArea {
                            objectName: "orgNodeDrop"
                            anchors.fill: parent
                            keys: [page.employeeMime]
                            onEntered: orgChart.enterTarget(slot.employeeId)
                            onExited: orgChart.leaveTarget(slot.employeeId)
                            onDropped: (drop) => {
                                if (orgChart.dropOnEmployee(slot.employeeId, page.draggedId(drop))) drop.accept()
                            }
                        }

                        // What follows the pointer: the same node, not highlighted, faded.
                        OrgNode {
                            id: preview
                            objectName: "orgDragPreview"
                            readonly property string dragEmployeeId: slot.employeeId
                            interactive: false
                            visible: node.dragging
                            opacity: 0.85
                            chart: orgChart
                            employeeId: slot.employeeId
                            name: slot.name
                            title: slot.title
                            line: slot.line
                            avatar: slot.avatar
                            status: slot.status
                            Drag.active: node.dragging
                            Drag.dragType: Drag.Internal
                            Drag.keys: [page.employeeMime]
                            Drag.mimeData: ({ "application/x-didid-employee": slot.employeeId })
                            Drag.hotSpot.x: node.hotX
                            Drag.hotSpot.y: node.hotY
                            // Back on its node once let go.
                            onVisibleChanged: if (!visible) { x = 0; y = 0 }
                        }
                    }
                }
            }

            // Pinch over the whole area, nodes included, about where the fingers began.
            PinchHandler {
                id: pinch
                target: null
                onActiveChanged: if (!active) orgChart.endPinch()
                onActiveScaleChanged: if (active) orgChart.pinch(activeScale, centroid.pressPosition.x, centroid.pressPosition.y)
            }
            // Ctrl+wheel zooms about the pointer, where a pinch is not to be had.
            WheelHandler {
                target: null
                acceptedModifiers: Qt.ControlModifier
                onWheel: (event) => orgChart.wheelZoom(event.angleDelta.y, point.position.x, point.position.y)
            }
        }
    }

    // The employee id a drop carries: the dragged node's own id; anything else is not ours.
    function draggedId(drop) {
        return drop.source && drop.source.dragEmployeeId !== undefined ? drop.source.dragEmployeeId : ""
    }

    Dialog {
        id: confirm
        objectName: "orgMoveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: orgChart.moving ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        header: DialogTitle {
            objectName: "orgMoveTitle"
            text: orgChart.confirmTitle
        }
        PlainLabel {
            width: 380
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: "Their conversation restarts with the new reporting line; memory and tasks carry over."
        }
        footer: DialogButtonBox {
            PlainButton {
                objectName: "orgMoveCancel"
                text: "Cancel"
                enabled: !orgChart.moving
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            PlainButton {
                objectName: "orgMoveConfirm"
                text: "Move"
                enabled: !orgChart.moving
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: orgChart.confirmMove()
            }
        }
        // Closed any other way than by a finished move: nothing moves.
        onClosed: orgChart.cancelMove()
        Connections {
            target: orgChart
            function onPendingChanged() {
                if (orgChart.pending && !confirm.visible) confirm.open()
                else if (!orgChart.pending && confirm.visible) confirm.close()
            }
        }
    }
}
