#include "ui/app/QuitSequence.h"

#include <QPointer>

namespace didid {

QuitSequence::QuitSequence(std::shared_ptr<UiTimers> timers, std::chrono::milliseconds watchdog, QObject* parent)
    : QObject(parent), timers_(std::move(timers)), watchdog_(watchdog) {}

void QuitSequence::request() {
    if (!shutdown_ || terminating_) return confirm();
    terminating_ = true;
    timers_->after(watchdog_, this, [this] { confirm(); });
    QPointer<QuitSequence> self(this);
    shutdown_([self] {
        if (!self) return;
        self->stepsFinished_ = true;
        self->confirm();
    });
}

void QuitSequence::confirm() {
    if (confirmed_) return;
    confirmed_ = true;
    // Ended before the steps were (by the watchdog or a second request).
    if (terminating_ && !stepsFinished_ && giveUp_) giveUp_();
    Q_EMIT confirmedQuit();
}

} // namespace didid
