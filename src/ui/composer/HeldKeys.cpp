/*
 * Queues key presses and replays them as synthetic press and release pairs; setting a target and
 * pressing a key both lead to handOver, which empties the queue before sending.
 */
#include "ui/composer/HeldKeys.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace didid {

HeldKeys::HeldKeys(QQuickItem* parent) : QQuickItem(parent) {}

void HeldKeys::setTarget(QQuickItem* target) {
    if (target == target_) return;
    target_ = target;
    Q_EMIT targetChanged();
    // Without a target the queue is kept, and new keys join it.
    if (!target_) return;
    if (hasActiveFocus()) handOver();
    else clear();
}

void HeldKeys::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    keys_.push_back({event->key(), event->modifiers(), event->text(), event->isAutoRepeat()});
    event->accept();
    Q_EMIT countChanged();
    if (target_) handOver();
}

void HeldKeys::keyReleaseEvent(QKeyEvent* event) { event->setAccepted(event->key() != Qt::Key_Escape); }

void HeldKeys::handOver() {
    // Emptied before anything is sent, since the focus change and the events can run code that
    // re-enters here and would send keys twice.
    auto keys = std::move(keys_);
    keys_.clear();
    if (keys.empty()) return;
    Q_EMIT countChanged();
    QPointer<QQuickItem> to(target_);
    to->forceActiveFocus(Qt::OtherFocusReason);
    // Through the window, as typed keys come: the focused item and then its parents get each.
    for (const auto& k : keys) {
        // A key may destroy the field or move the focus; the remaining keys are then dropped.
        if (!to || !to->window() || !to->hasActiveFocus()) return;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
        QCoreApplication::sendEvent(to->window(), &press);
        if (!to || !to->window()) return;
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text, k.autoRepeat);
        QCoreApplication::sendEvent(to->window(), &release);
    }
}

void HeldKeys::clear() {
    if (keys_.empty()) return;
    keys_.clear();
    Q_EMIT countChanged();
}

} // namespace didid
