import QtQuick
import Didid

// A date as short relative text, redrawn every 30 seconds; callers style it.
Text {
    id: root
    textFormat: Text.PlainText
    property date date
    property int tick: 0
    text: (tick, Views.relative(date))
    Timer {
        interval: 30000
        running: true
        repeat: true
        onTriggered: root.tick++
    }
}
