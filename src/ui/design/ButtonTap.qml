import QtQuick

// The tap of our buttons: it takes the press for itself, so nothing beneath the button acts
// on a click meant for it (a row under a button that has just moved into its place).
TapHandler {
    gesturePolicy: TapHandler.ReleaseWithinBounds
}
