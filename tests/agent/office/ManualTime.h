#pragma once

// Manual timers for tests that cannot include core/runtime/Scheduler.h beside the session
// layer's own scheduler declarations: the scheduler is only declared here.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace didid {
class Scheduler;
}

namespace didid::test {

// A ManualScheduler behind a declaration, and an I/O context run by one thread for the
// coroutines under test.
class ManualTime {
public:
    ManualTime();
    ~ManualTime();
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    const std::shared_ptr<Scheduler>& scheduler() const { return scheduler_; }
    asio::io_context& io() { return io_; }
    // Moves time on, firing due timers on their executors; returns once they ran.
    void advance(std::chrono::milliseconds by);
    size_t pendingTimers() const;
    // Checks `done` now and each time a timer is armed, cancelled or fired until it holds;
    // false after 20 s, which only tells a hang.
    bool untilTimers(const std::function<bool()>& done) const;

private:
    std::shared_ptr<Scheduler> scheduler_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread thread_;
};

} // namespace didid::test
