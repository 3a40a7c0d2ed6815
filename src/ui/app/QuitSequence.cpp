/*
 * Ends the process in order when it can and by force when it cannot. In QuitSequence, request()
 * starts the shutdown steps beside two timers, and whichever of the steps, the watchdog or a
 * second request reaches confirm() first decides. QuitSignals turns a signal into a byte on a
 * socket pair that its own thread reads. QuitWatchdog and TeardownWatchdog wait on a condition
 * variable in threads of their own and call _Exit unless stood down in time.
 */
#include "ui/app/QuitSequence.h"

#include <QPointer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace didid {

QuitSequence::QuitSequence(std::shared_ptr<UiTimers> timers, std::chrono::milliseconds watchdog, QObject* parent)
    : QObject(parent), timers_(std::move(timers)), watchdog_(watchdog) {}

void QuitSequence::request() {
    if (!shutdown_ || terminating_) return confirm();
    terminating_ = true;
    Q_EMIT started();
    // With the default 6000 ms the give-up comes at 4000 ms, which leaves the steps 2000 ms to
    // finish after it.
    timers_->after(giveUpPoint(), this, [this] { giveUp(); });
    timers_->after(watchdog_, this, [this] { confirm(); });
    // The steps may report back after this object is gone; the pointer is null then.
    QPointer<QuitSequence> self(this);
    shutdown_([self] {
        if (!self) return;
        // Set before confirm(), which would otherwise run the give-up action for finished steps.
        self->stepsFinished_ = true;
        self->confirm();
    });
}

void QuitSequence::confirm() {
    if (confirmed_) return;
    confirmed_ = true;
    // Ended before the steps were (by the watchdog or a second request).
    if (terminating_) giveUp();
    Q_EMIT confirmedQuit();
}

void QuitSequence::giveUp() {
    if (givenUp_ || stepsFinished_ || !giveUp_) return;
    givenUp_ = true;
    giveUp_();
}

namespace {

int signalPair[2] = {-1, -1};

void onQuitSignal(int) {
    // The interrupted code may be about to read errno, which write() can change.
    int saved = errno;
    char c = 1;
    [[maybe_unused]] auto n = ::write(signalPair[1], &c, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal) {
    if (signalPair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0) {
        std::perror("didid: the quit signals cannot be read");
        return;
    }
    // A storm of signals fills the pair: the handler must not block on it.
    ::fcntl(signalPair[1], F_SETFL, ::fcntl(signalPair[1], F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([onSignal = std::move(onSignal)] {
        for (;;) {
            char c = 0;
            ssize_t n = ::read(signalPair[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            // A zero byte is the destructor's.
            if (n <= 0 || c == 0) return;
            onSignal();
        }
    });
    // The handlers go in last, so the first signal finds the pair made and the reader started.
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

QuitSignals::~QuitSignals() {
    if (!reader_.joinable()) return;
    char c = 0;
    while (::write(signalPair[1], &c, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
}

QuitWatchdog::QuitWatchdog(std::chrono::milliseconds limit, std::function<void()> lastActs, int exitCode)
    : limit_(limit), lastActs_(std::move(lastActs)), exitCode_(exitCode) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return armed_ || disarmed_; });
        if (!armed_) return;
        bool stoodDown = changed_.wait_until(lock, deadline_, [this] { return disarmed_ || now_; });
        // A timeout leaves stoodDown false; now_ wins over disarmed_ when both are set.
        if (stoodDown && !now_) return;
        // Set under the lock, so from here on disarm() answers false.
        ending_ = true;
        lock.unlock();
        finish();
    });
}

QuitWatchdog::~QuitWatchdog() {
    if (!disarm()) endNow();
    thread_.join();
}

void QuitWatchdog::arm() {
    {
        std::lock_guard lock(mutex_);
        // A later call must not move the deadline.
        if (armed_) return;
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_all();
}

bool QuitWatchdog::disarm() {
    {
        std::lock_guard lock(mutex_);
        if (ending_) return false;
        disarmed_ = true;
    }
    changed_.notify_all();
    return true;
}

void QuitWatchdog::endNow() {
    {
        std::lock_guard lock(mutex_);
        if (!armed_) deadline_ = std::chrono::steady_clock::now();
        // Without armed_ a thread still in its first wait would stay there, and the join below
        // with it.
        armed_ = true;
        now_ = true;
    }
    changed_.notify_all();
    // The thread ends the process; it has left only when disarmed before.
    if (thread_.joinable()) thread_.join();
    finish();
}

// The inner watchdog is made before the last acts and never deleted, so no destructor disarms it:
// last acts that take longer than 3000 ms are cut off with the same exit code.
void QuitWatchdog::finish() {
    // The last acts may hang as well (a file system that stopped answering).
    [[maybe_unused]] static auto* bound = new TeardownWatchdog(lastActsLimit, exitCode_);
    if (lastActs_) lastActs_();
    std::fprintf(stderr, "didid: quit (watchdog)\n");
    std::fflush(stderr);
    // No destructors and no exit handlers: they may wait for what hangs.
    std::_Exit(exitCode_);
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
        // The wait checks this flag before it sleeps, so a notify sent before the thread gets
        // there is not lost.
        done_ = true;
    }
    disarmed_.notify_all();
    thread_.join();
}

} // namespace didid
