#pragma once

// Hands the CEO's decision on a permission item to the tool call that waits for it. A
// waiting call holds no thread: it is a suspended coroutine and one map entry, resumed
// exactly once on its own executor, by the decision or by its time-out.

#include "core/util/ThreadSafety.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace didid {

// The office's timers (core/runtime/Scheduler.h); declared only, so this header can sit
// beside any other scheduler declaration.
class Scheduler;
class TimerHandle;

// The answer handed to the asking tool.
struct PermissionDecision {
    enum class Kind { allow, deny };
    Kind kind = Kind::deny;
    // What the agent is told for a denial; empty for allow.
    std::string message;

    static PermissionDecision allow() { return {Kind::allow, {}}; }
    static PermissionDecision deny(std::string message) { return {Kind::deny, std::move(message)}; }
    bool isAllow() const { return kind == Kind::allow; }
    bool operator==(const PermissionDecision&) const = default;
};

class PermissionBroker : public std::enable_shared_from_this<PermissionBroker> {
public:
    using Duration = std::chrono::milliseconds;

    // Times out waits with `scheduler`'s timers, on the waiting coroutine's executor.
    explicit PermissionBroker(std::shared_ptr<Scheduler> scheduler);
    // A broker on real time.
    static std::shared_ptr<PermissionBroker> makeRealTime();
    ~PermissionBroker();
    PermissionBroker(const PermissionBroker&) = delete;
    PermissionBroker& operator=(const PermissionBroker&) = delete;

    // Opens the item's slot before the item can be decided: a decision given from now on
    // is kept for the waiter, so a quick answer is never lost to the gap between storing
    // the item and starting to wait.
    void expect(const std::string& itemId);
    // Drops a slot nobody will wait on (the item could not be stored).
    void forget(const std::string& itemId);

    // Suspends the calling coroutine until the item is decided or `timeout` has passed;
    // the decision, or nothing on time-out. A decision kept since expect() returns at
    // once. Opens the slot itself when expect() was not called.
    asio::awaitable<std::optional<PermissionDecision>> wait(std::string itemId, Duration timeout);

    // Hands a decision to the item's waiter (or to its open slot). True when a check was
    // there to take it; false when nobody waits (never expected, already decided or
    // timed out).
    bool resolve(const std::string& itemId, PermissionDecision decision);

    // Checks waiting or expected.
    size_t pendingCount() const;

private:
    using Resume = std::function<void(std::optional<PermissionDecision>)>;
    struct Slot {
        std::optional<PermissionDecision> early;
        Resume resume;
        std::shared_ptr<TimerHandle> timer;
    };

    void start(const std::string& itemId, asio::any_io_executor ex, Resume resume, Duration timeout);
    // The one step behind a decision and a time-out: removes the waiter under the lock
    // and resumes it outside.
    bool finish(const std::string& itemId, std::optional<PermissionDecision> decision);

    std::shared_ptr<Scheduler> scheduler_;
    mutable Mutex lock_;
    std::map<std::string, Slot> slots_ GUARDED_BY(lock_);
};

} // namespace didid
