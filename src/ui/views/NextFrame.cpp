#include "ui/views/NextFrame.h"

#include <QTimer>

namespace didid {

NextFrame::NextFrame(QObject* parent) : QObject(parent) {}

NextFrame::~NextFrame() { unwatch(); }

void NextFrame::setWindow(QQuickWindow* window) {
    if (window_ == window) return;
    unwatch();
    window_ = window;
    watch();
    Q_EMIT windowChanged();
    // Frames of another window say nothing of this one's.
    if (armed_) arm();
}

void NextFrame::watch() {
    if (!window_) return;
    auto phase = phase_;
    // The interface thread waits while a frame is synchronized, so what was set up before
    // `arm` is in this frame.
    synchronizing_ = connect(
        window_, &QQuickWindow::beforeSynchronizing, this,
        [phase] {
            int expected = phaseWaiting;
            phase->compare_exchange_strong(expected, phaseTaken);
        },
        Qt::DirectConnection);
    // Heard here once the synchronization has let this thread go. The end of an earlier
    // frame's, heard after `arm`, finds the phase short of taken and tells nothing.
    synchronized_ = connect(window_, &QQuickWindow::afterSynchronizing, this, [this] {
        int expected = phaseTaken;
        if (phase_->compare_exchange_strong(expected, phaseIdle)) tell();
    }, Qt::QueuedConnection);
    // A window hidden while armed draws no more frames.
    hidden_ = connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && armed_) {
            phase_->store(phaseIdle);
            tell();
        }
    });
}

void NextFrame::unwatch() {
    disconnect(synchronizing_);
    disconnect(synchronized_);
    disconnect(hidden_);
}

void NextFrame::arm() {
    armed_ = true;
    if (!window_ || !window_->isVisible() || !window_->isExposed()) {
        phase_->store(phaseIdle);
        QTimer::singleShot(0, this, [this] {
            if (armed_ && phase_->load() == phaseIdle) tell();
        });
        return;
    }
    phase_->store(phaseWaiting);
    window_->update();
}

void NextFrame::tell() {
    if (!armed_) return;
    armed_ = false;
    Q_EMIT synchronized();
}

} // namespace didid
