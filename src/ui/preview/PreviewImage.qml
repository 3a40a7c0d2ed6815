import QtQuick
import Didid

// A decoded picture fitted into the area, never enlarged, on a faint checkerboard that
// shows its transparent parts.
Item {
    id: root
    property var viewer
    readonly property size fitted: viewer ? viewer.fitImage(width, height) : Qt.size(0, 0)

    Item {
        id: frame
        objectName: "previewImageFrame"
        anchors.centerIn: parent
        width: root.fitted.width
        height: root.fitted.height
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Item {
            anchors.fill: parent
            clip: true
            Canvas {
                anchors.fill: parent
                opacity: 0.5
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.clearRect(0, 0, width, height)
                    if (width <= 0 || height <= 0) return
                    var p = ThemePalette.primary
                    ctx.fillStyle = Qt.rgba(p.r, p.g, p.b, 0.06)
                    for (var r = 0; r * 8 < height; r++)
                        for (var c = 0; c * 8 < width; c++)
                            if ((r + c) % 2 === 0) ctx.fillRect(c * 8, r * 8, 8, 8)
                }
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
            }
            PreviewImageItem {
                anchors.fill: parent
                image: root.viewer ? root.viewer.image : undefined
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, 0.08)
        }
    }
}
