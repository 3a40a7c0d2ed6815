/*
 * Filters the events of watched objects, swallows their deferred deletion and carries it out later
 * itself. An object waits in `watched_` until its deletion is asked, then in `due_` until
 * `release` deletes it, which runs when `frame_` tells `synchronized`. While `holding_` is set
 * nothing arms the frame, and clearing it arms one if either list has entries.
 */
#include "ui/views/LateRelease.h"

#include "ui/views/NextFrame.h"

#include <QEvent>

#include <algorithm>

namespace didid {

LateRelease::LateRelease(QObject* parent) : QObject(parent), frame_(new NextFrame(this)) {
    connect(frame_, &NextFrame::windowChanged, this, &LateRelease::windowChanged);
    connect(frame_, &NextFrame::synchronized, this, &LateRelease::release);
}

LateRelease::~LateRelease() {
    for (auto& object : watched_)
        if (object) object->removeEventFilter(this);
    // Their deletion events were swallowed, so the deletion is done here; a pointer already null
    // deletes nothing.
    for (auto& object : due_) delete object.data();
}

QQuickWindow* LateRelease::window() const { return frame_->window(); }

void LateRelease::setWindow(QQuickWindow* window) { frame_->setWindow(window); }

void LateRelease::setHolding(bool holding) {
    if (holding_ == holding) return;
    holding_ = holding;
    Q_EMIT holdingChanged();
    armUnlessHolding();
}

void LateRelease::hold(QObject* object) {
    if (!object || std::find(watched_.begin(), watched_.end(), object) != watched_.end()) return;
    object->installEventFilter(this);
    watched_.emplace_back(object);
    armUnlessHolding();
}

void LateRelease::armUnlessHolding() {
    if (!holding_ && (!watched_.empty() || !due_.empty())) frame_->arm();
}

bool LateRelease::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::DeferredDelete) return false;
    auto it = std::find(watched_.begin(), watched_.end(), watched);
    if (it == watched_.end()) return false;
    watched_.erase(it);
    watched->removeEventFilter(this);
    due_.emplace_back(watched);
    Q_EMIT heldChanged();
    // A frame made from now on: the one the deletion would have held back.
    armUnlessHolding();
    // True keeps the event from the object, which would otherwise delete itself now.
    return true;
}

void LateRelease::release() {
    // Holding may have begun after the frame was armed; `setHolding(false)` arms again.
    if (holding_) return;
    // Watched and never asked to go: still in use, let be.
    for (auto& object : watched_)
        if (object) object->removeEventFilter(this);
    watched_.clear();
    // Objects destroyed meanwhile by other means would each use up a frame.
    due_.erase(std::remove_if(due_.begin(), due_.end(), [](const QPointer<QObject>& o) { return o.isNull(); }), due_.end());
    if (due_.empty()) return;
    // One a frame: two at once made one long stretch of the interface thread.
    QPointer<QObject> next = due_.front();
    // Taken out before the delete, since a destructor may run code that reads `due_`.
    due_.erase(due_.begin());
    delete next.data();
    Q_EMIT heldChanged();
    // Three views due thus take three frames, `held` going 2, 1, 0.
    if (!due_.empty()) frame_->arm();
}

} // namespace didid
