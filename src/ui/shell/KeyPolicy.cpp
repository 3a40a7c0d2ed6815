#include "ui/shell/KeyPolicy.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace didid {

KeyPolicy::KeyPolicy(QObject* parent) : QObject(parent) {}

KeyPolicy::~KeyPolicy() {
    if (root_) root_->removeEventFilter(this);
}

void KeyPolicy::setTarget(QQuickWindow* window) {
    if (window_ == window) return;
    if (root_) root_->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    root_ = window ? window->contentItem() : nullptr;
    if (root_) root_->installEventFilter(this);
    if (window_) window_->installEventFilter(this);
    Q_EMIT targetChanged();
}

namespace {

bool plainEscape(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    return key->key() == Qt::Key_Escape && chord == Qt::NoModifier;
}

} // namespace

bool KeyPolicy::eventFilter(QObject* watched, QEvent* event) {
    if (!plainEscape(event)) return QObject::eventFilter(watched, event);
    bool unclaimed = false;
    if (watched == window_) {
        // A field that was hidden (a closed editor) can keep the focus; it no longer
        // takes Escape from the window.
        QQuickItem* focused = window_->activeFocusItem();
        unclaimed = focused && focused != root_ && !focused->isVisible();
    } else if (watched == root_) {
        // A key press reaches the root item only when the focused item and every parent
        // on the way up left it (or nothing else has the focus).
        unclaimed = true;
    }
    if (!unclaimed) return false;
    event->accept();
    Q_EMIT unclaimedEscape();
    return true;
}

} // namespace didid
