import QtQuick
import Didid

// An outside app's logo on a white tile, or the app's initial while there is no image.
Item {
    id: root
    property string url: ""
    property string name: ""
    property real size: 30
    readonly property var slot: url !== "" ? AppLogoStore.slot(url) : null
    readonly property bool hasImage: slot !== null && slot.ready

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: 0.26 * root.size
        color: Qt.rgba(1, 1, 1, 0.94)
    }
    Image {
        anchors.fill: parent
        anchors.margins: 0.18 * root.size
        visible: root.hasImage
        source: root.hasImage ? root.slot.source : ""
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        asynchronous: true
    }
    Text {
        objectName: "appLogoInitial"
        anchors.centerIn: parent
        visible: !root.hasImage
        text: root.name.length > 0 ? root.name.charAt(0).toUpperCase() : ""
        textFormat: Text.PlainText
        font: Tokens.font(0.44 * root.size, Font.DemiBold)
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * root.size
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
}
