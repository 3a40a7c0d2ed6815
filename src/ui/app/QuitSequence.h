#pragma once

// The orderly quit: the first request starts the shutdown steps and a watchdog; the
// process is confirmed to end when the steps finish or the watchdog fires, whichever
// comes first. When the steps have not finished by two thirds of the watchdog's time,
// or the watchdog (or a second request) ends the quit before them, the give-up action
// runs: what the steps were still stopping must not outlive the application. A second
// request, or a request before there is anything to stop, ends at once.
//
// The GUI thread may be the one that hangs: QuitSignals reads the quit's signals on a
// thread of their own, and QuitWatchdog ends the process from one.

#include "ui/model/Ports.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace didid {

class QuitSequence : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultWatchdog{6000};
    // Runs the shutdown and calls its argument when done (on this object's thread).
    using Shutdown = std::function<void(std::function<void()> done)>;

    QuitSequence(std::shared_ptr<UiTimers> timers, std::chrono::milliseconds watchdog = defaultWatchdog,
                 QObject* parent = nullptr);

    // Nothing to stop until set (no model yet).
    void setShutdown(Shutdown shutdown) { shutdown_ = std::move(shutdown); }
    // Runs once, on this object's thread, when the steps are still running at two thirds
    // of the watchdog's time, or when the quit is confirmed before they finished (for the
    // application: SIGKILL to every child process group still there). An agent's own stop
    // comes to SIGKILL only at about the watchdog's time (SIGINT, 2 s, SIGTERM, 4 s):
    // killed sooner, its end and the closing of its run come while the steps still run.
    void setGiveUp(std::function<void()> giveUp) { giveUp_ = std::move(giveUp); }
    // When the give-up runs for steps that are still running.
    std::chrono::milliseconds giveUpPoint() const { return watchdog_ * 2 / 3; }
    bool terminating() const { return terminating_; }
    bool confirmed() const { return confirmed_; }
    // The shutdown steps ran to their end (false when the watchdog confirmed first).
    bool stepsFinished() const { return stepsFinished_; }

public Q_SLOTS:
    void request();

Q_SIGNALS:
    // The first request started the steps (and the watchdog); emitted once.
    void started();
    // The process may end now; emitted once.
    void confirmedQuit();

private:
    void confirm();
    void giveUp();

    std::shared_ptr<UiTimers> timers_;
    std::chrono::milliseconds watchdog_;
    Shutdown shutdown_;
    std::function<void()> giveUp_;
    bool terminating_ = false;
    bool confirmed_ = false;
    bool stepsFinished_ = false;
    bool givenUp_ = false;
};

// SIGTERM, SIGINT and SIGHUP, read on a thread of their own: the handler only writes a
// byte to a socket pair (all a handler may safely do), and the thread calls `onSignal`
// once for each signal, so a signal is seen even while the GUI thread hangs. One per
// process.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> onSignal);
    // Stops reading; a signal that comes later is not told.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::thread reader_;
};

// The quit's last resort, on a thread of its own so that a hanging GUI thread cannot hold
// it: armed by the first quit request from any thread, it runs `lastActs` (for the
// application: children killed, the runs left open closed) and ends the process with
// `exitCode` when it is still alive `limit` later, unless disarmed first. The last acts
// get a bounded time of their own. A process that ends this way still says
// "didid: quit (watchdog)".
class QuitWatchdog {
public:
    static constexpr std::chrono::milliseconds lastActsLimit{3000};

    QuitWatchdog(std::chrono::milliseconds limit, std::function<void()> lastActs, int exitCode = 0);
    ~QuitWatchdog();
    QuitWatchdog(const QuitWatchdog&) = delete;
    QuitWatchdog& operator=(const QuitWatchdog&) = delete;

    // Any thread; the first call starts the time.
    void arm();
    // The quit ended in order: the watchdog stands down. False when it has already begun
    // to end the process (the caller then waits for the end, endNow()).
    bool disarm();
    // The last acts and the end at once, on the watchdog's thread (the caller may be one
    // that must not block on them); the caller waits for the end.
    [[noreturn]] void endNow();

private:
    [[noreturn]] void finish();

    std::chrono::milliseconds limit_;
    std::function<void()> lastActs_;
    int exitCode_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool disarmed_ = false;
    bool now_ = false;
    bool ending_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// Ends the process with `exitCode` when it is still alive `limit` after it was armed: for
// the teardown after the event loop (windows, model, runtime threads), which no Qt timer
// watches any more. A thread stuck in a blocking call must not keep the process, and with
// it the single-instance lock that hands every later launch to it, for ever. Disarmed
// when it goes.
class TeardownWatchdog {
public:
    TeardownWatchdog(std::chrono::milliseconds limit, int exitCode);
    ~TeardownWatchdog();
    TeardownWatchdog(const TeardownWatchdog&) = delete;
    TeardownWatchdog& operator=(const TeardownWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace didid
