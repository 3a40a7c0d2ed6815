#pragma once

#include "agent/dispatch/DispatchSessions.h"
#include "agent/session/OfficeCalls.h"
#include "agent/session/RuntimeSettings.h"
#include "core/db/AppDatabase.h"
#include "core/model/Employee.h"
#include "core/runtime/Runtime.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace didid {

// Decides whom to wake and when: collects wake requests, drains them after a debounce in
// priority order within the concurrency limit (an unread CEO message is never held
// back), sweeps the office every so often for work nobody announced, and nudges stalled
// tasks. A serial worker on its own strand: every field is touched only there, every
// database access and session call is awaited, and no turn is ever waited for on it.
// Timers come from the runtime's scheduler.
class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
public:
    using Duration = std::chrono::milliseconds;

    // One pending employee as a drain sees it.
    struct Candidate {
        std::string id;
        int priority = 4;
        EmployeeStatus status = EmployeeStatus::idle;
        bool fired = false;
        bool hasWork = false;
        bool companyArchived = false;
    };

    // `office` stores the nudges of stalled tasks.
    static std::shared_ptr<Dispatcher> make(Runtime& runtime, std::shared_ptr<AppDatabase> db,
                                            std::function<RuntimeSettings()> settings,
                                            std::shared_ptr<DispatchSessions> sessions,
                                            std::shared_ptr<OfficeCalls> office);

    // ---- Requests from any thread; each is queued on the strand and returns at once.

    // A debounced wake.
    void trigger(const std::string& employeeId);
    // An immediate wake once ticking has started; before that, a debounced one.
    void triggerNow(const std::string& employeeId);
    void setDebounce(Duration d);
    // While paused, triggers still collect ids but no drain starts a wake.
    void setPaused(bool paused);
    // Held (from creation until the engine's crash recovery has run): like paused, and
    // no chat turn is started by a sweep either. Releasing drains 0.1 s later.
    void hold();
    void release();
    // Sweeps at once and then `every` after the end of each sweep.
    void startTicking(Duration every);
    void stopTicking();

    // ---- Awaitable operations; they run on the strand whoever awaits them.

    asio::awaitable<void> drain();
    asio::awaitable<void> sweep();
    asio::awaitable<void> nudgeStalledWork(Timestamp now);
    asio::awaitable<std::set<std::string>> runningIds();
    asio::awaitable<std::set<std::string>> pendingIds();
    asio::awaitable<Duration> debounce();
    // Everything the strand had queued when this was called has run.
    asio::awaitable<void> settle();
    // Counts of finished work, for tests and diagnostics.
    struct Stats {
        uint64_t drains = 0;
        uint64_t sweeps = 0;
        uint64_t wakesFinished = 0;
        uint64_t chatsFinished = 0;
    };
    asio::awaitable<Stats> stats();

    static constexpr Duration defaultDebounce{1500};
    static constexpr Duration afterUnpause{100};
    static constexpr Duration afterWake{300};
    static constexpr Duration afterSweep{50};
    static constexpr std::chrono::seconds nudgeInterval{1800};
    // The first retry of an unread CEO chat whose turn left it unread waits twice the
    // sweep period, each further one twice as long, up to the cap.
    static constexpr std::chrono::seconds chatRetryBase{20};
    static constexpr std::chrono::seconds chatRetryCap{900};

    // The nudge text for a stalled task.
    static std::string nudgeBody(const std::string& key, const std::string& title);

private:
    Dispatcher(Runtime& runtime, std::shared_ptr<AppDatabase> db, std::function<RuntimeSettings()> settings,
               std::shared_ptr<DispatchSessions> sessions, std::shared_ptr<OfficeCalls> office);

    template <class F> void onStrand(F f);
    void scheduleDrain(Duration after);
    void spawnDrain();
    void start(const std::string& id);
    asio::awaitable<void> drainHere();
    asio::awaitable<void> sweepHere();
    asio::awaitable<void> nudgeHere(Timestamp now);
    asio::awaitable<void> finished(std::string id, bool ran);
    void maybeStartChat(const std::pair<std::string, std::string>& chat, Timestamp now);
    asio::awaitable<void> chatDone(std::pair<std::string, std::string> chat);
    void scheduleTick(uint64_t generation);
    RuntimeSettings currentSettings() const;

    static asio::awaitable<void> drainTask(std::shared_ptr<Dispatcher> self);
    static asio::awaitable<void> wakeTask(std::shared_ptr<Dispatcher> self, std::string id);
    static asio::awaitable<void> chatTask(std::shared_ptr<Dispatcher> self, std::pair<std::string, std::string> chat);
    static asio::awaitable<void> tickTask(std::shared_ptr<Dispatcher> self, uint64_t generation);

    Runtime& runtime_;
    Strand strand_;
    const std::shared_ptr<AppDatabase> db_;
    const std::function<RuntimeSettings()> settings_;
    const std::shared_ptr<DispatchSessions> sessions_;
    const std::shared_ptr<OfficeCalls> office_;

    // Strand-only state.
    std::set<std::string> pending_;
    std::set<std::string> running_;
    bool drainScheduled_ = false;
    bool paused_ = false;
    bool held_ = false;
    Duration debounce_ = defaultDebounce;
    bool ticking_ = false;
    uint64_t tickGeneration_ = 0;
    Duration tickEvery_{20000};
    std::shared_ptr<TimerHandle> tickTimer_;
    std::map<std::string, Timestamp> nudged_;
    struct ChatRetry {
        int failures = 0;
        Timestamp notBefore{};
        bool running = false;
    };
    std::map<std::pair<std::string, std::string>, ChatRetry> chats_;
    Stats stats_;
};

} // namespace didid
