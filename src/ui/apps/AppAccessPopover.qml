import QtQuick
import QtQuick.Controls
import Didid

// Who may use one connected app: the list of switches and the two bulk choices.
Item {
    id: root
    objectName: "appAccessPopover"
    // The connection row: {slug, name, logoURL, status}.
    property var row: ({})
    function tint(a) { return Qt.rgba(ThemePalette.primary.r, ThemePalette.primary.g, ThemePalette.primary.b, a) }
    implicitWidth: 340
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    AppAccessModel {
        id: access
        app: root.row.slug || ""
    }

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        Row {
            width: parent.width
            spacing: 10
            AppLogo {
                id: logo
                anchors.verticalCenter: parent.verticalCenter
                url: root.row.logoURL || ""
                name: root.row.name || ""
                size: 26
            }
            Column {
                width: parent.width - logo.width - 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "appAccessTitle"
                    width: parent.width
                    elide: Text.ElideRight
                    text: "Who can use " + (root.row.name || "")
                    textFormat: Text.PlainText
                    font: Tokens.font(13, Font.DemiBold)
                    color: ThemePalette.primary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "They act as you in it. Anything that sends or changes something asks you first."
                    textFormat: Text.PlainText
                    font: Tokens.font(11.5)
                    color: ThemePalette.secondary
                }
            }
        }

        Flickable {
            id: scroller
            width: parent.width
            height: Math.min(320, list.implicitHeight)
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            AppAccessList {
                id: list
                width: scroller.width
                app: root.row.slug || ""
            }
        }

        Row {
            spacing: 4
            ProfileTextButton {
                objectName: "appAccessEveryone"
                text: "Everyone"
                size: 12.5
                enabled: access.canEveryone && !access.busy
                onClicked: access.everyone()
            }
            ProfileTextButton {
                objectName: "appAccessNoOne"
                text: "No one"
                size: 12.5
                enabled: access.canNoOne && !access.busy
                onClicked: access.noOne()
            }
        }
    }
}
