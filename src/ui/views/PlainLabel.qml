import QtQuick
import QtQuick.Templates as T

// A label that draws its text as plain text (the style's renders markup and fetches the
// pictures it names), in the colours of the control it sits in, as the style's does.
T.Label {
    id: control

    textFormat: Text.PlainText
    color: control.palette.windowText
    linkColor: control.palette.link
}
