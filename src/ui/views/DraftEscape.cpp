/*
 * Runs a two-step Escape: every warning change passes through setWarning(), which signals only on
 * a real flip, and a flip of the changed state also takes the warning down.
 */
#include "ui/views/DraftEscape.h"

namespace didid {

void DraftEscape::setChanged(bool changed) {
    if (changed_ == changed) return;
    changed_ = changed;
    setWarning(false);
    Q_EMIT changedChanged();
}

void DraftEscape::escape() {
    if (changed_ && !warning_) {
        setWarning(true);
        return;
    }
    setWarning(false);
    Q_EMIT discard();
}

void DraftEscape::edited() { setWarning(false); }

void DraftEscape::setWarning(bool warning) {
    if (warning_ == warning) return;
    warning_ = warning;
    Q_EMIT warningChanged();
}

} // namespace didid
