#pragma once

// The orderly quit: the first request starts the shutdown steps and a watchdog; the
// process is confirmed to end when the steps finish or the watchdog fires, whichever
// comes first. When the watchdog (or a second request) ends it before the steps, the
// give-up action runs first: what the steps were still stopping must not outlive the
// application. A second request, or a request
// before there is anything to stop, ends at once.

#include "ui/app/Ports.h"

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
    // Runs once, on this object's thread, when the quit is confirmed before the steps
    // finished (for the application: kill every child process group still there).
    void setGiveUp(std::function<void()> giveUp) { giveUp_ = std::move(giveUp); }
    bool terminating() const { return terminating_; }
    bool confirmed() const { return confirmed_; }
    // The shutdown steps ran to their end (false when the watchdog confirmed first).
    bool stepsFinished() const { return stepsFinished_; }

public Q_SLOTS:
    void request();

Q_SIGNALS:
    // The process may end now; emitted once.
    void confirmedQuit();

private:
    void confirm();

    std::shared_ptr<UiTimers> timers_;
    std::chrono::milliseconds watchdog_;
    Shutdown shutdown_;
    std::function<void()> giveUp_;
    bool terminating_ = false;
    bool confirmed_ = false;
    bool stepsFinished_ = false;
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
