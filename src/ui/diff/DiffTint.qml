pragma Singleton
import QtQuick

// The green of added and the red of removed lines, shared by every view of changes.
QtObject {
    readonly property color added: Qt.rgba(0.25, 0.72, 0.40, 1)
    readonly property color removed: Qt.rgba(0.92, 0.33, 0.33, 1)
}
