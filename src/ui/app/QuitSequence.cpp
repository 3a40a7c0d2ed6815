#include "ui/app/QuitSequence.h"

#include <QPointer>

#include <cstdio>
#include <cstdlib>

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

TeardownWatchdog::TeardownWatchdog(std::chrono::milliseconds limit, int exitCode) {
    thread_ = std::thread([this, limit, exitCode] {
        std::unique_lock lock(mutex_);
        if (disarmed_.wait_for(lock, limit, [this] { return done_; })) return;
        std::fprintf(stderr, "didid: quit (watchdog)\n");
        std::fflush(stderr);
        // No destructors and no exit handlers: they may wait for what hangs.
        std::_Exit(exitCode);
    });
}

TeardownWatchdog::~TeardownWatchdog() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    disarmed_.notify_all();
    thread_.join();
}

} // namespace didid
