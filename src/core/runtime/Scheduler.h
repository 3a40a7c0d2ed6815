#pragma once

#include "core/util/Time.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace didid {

// One pending timer; after cancel() returns its work never starts.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// Every timer of the office comes from here, so tests replace real time with a manual
// clock and fire timers exactly.
class Scheduler {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;
    virtual const Clock& clock() const = 0;
    // Runs `work` on `executor` once `delay` has passed, unless cancelled first.
    virtual std::shared_ptr<TimerHandle> after(Duration delay, asio::any_io_executor executor,
                                               std::function<void()> work) = 0;
    // Suspends the calling coroutine for `delay`; resumes on the coroutine's executor.
    asio::awaitable<void> sleep(Duration delay);
    Timestamp now() const { return clock().now(); }
    // Drops timers not yet fired; the runtime calls it before its executors go.
    virtual void discardPending() {}
};

// Real time on an Asio context: steady timers, the system clock.
std::shared_ptr<Scheduler> makeRealScheduler(asio::any_io_executor timers);

// Time that moves only when a test says so.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(Timestamp start = fromMillis(1'700'000'000'000));
    ~ManualScheduler() override;

    const Clock& clock() const override;
    std::shared_ptr<TimerHandle> after(Duration delay, asio::any_io_executor executor,
                                       std::function<void()> work) override;

    // Moves the clock forward, firing every timer that falls due on the way, in due
    // order (the clock stands at each timer's time while it fires). Returns once the
    // fired work has run. Timers that fired work schedules within the span fire too.
    // Call it from a test's thread, never from the runtime's.
    void advance(Duration by);
    void discardPending() override;
    // Timers waiting to fire.
    size_t pending() const;
    // Timers armed so far.
    uint64_t armed() const;
    // Counts each timer armed, cancelled or fired; waits until the count passes `seen`
    // (for work on other threads that arms and cancels timers), false once `limit` passed.
    uint64_t changes() const;
    bool waitForChange(uint64_t seen, Duration limit) const;
    // Checks `done` now and after each such change until it holds; false once `limit`
    // passed.
    bool waitUntil(const std::function<bool()>& done, Duration limit) const;
    // The earliest due time, if any timer waits.
    std::optional<Timestamp> nextDue() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace didid
