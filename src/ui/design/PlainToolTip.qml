import QtQuick
import QtQuick.Templates as T
import Didid

// A tooltip that draws its text as plain text in the theme's colours: tips often hold a
// name, a path or an agent's words, which the style's tooltip would render as markup. The
// attached `PlainTip` shows one of these, shared by the window's items.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 3

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    margins: 6
    padding: 6

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        color: ThemePalette.primary
    }

    background: Rectangle {
        radius: 4
        color: ThemePalette.windowBackground
        border.color: ThemePalette.hairline

        Rectangle {
            z: -1
            x: 1; y: 1
            width: parent.width
            height: parent.height
            radius: parent.radius
            color: "black"
            opacity: 0.2
        }
    }
}
