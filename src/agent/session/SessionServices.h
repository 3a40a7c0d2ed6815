#pragma once

// The services the agent sessions use of their neighbours: the MCP token registry, the
// live feed, the office calls, the wake composer, and the timers.

#include "core/db/Connection.h"
#include "core/model/Message.h"
#include "core/model/RunEvent.h"
#include "core/model/Run.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace didid {

// Who an MCP call with a given token comes from.
struct CallerInfo {
    std::string employeeId;
    std::string companyId;
    std::optional<std::string> runId;
    std::optional<std::string> sessionId;
    std::optional<std::string> projectId;
    bool operator==(const CallerInfo&) const = default;
};

// The bearer tokens of agent processes. Shared with the MCP server's threads.
class TokenRegistry {
public:
    virtual ~TokenRegistry() = default;
    virtual std::string issue(const std::string& employeeId, const std::string& companyId,
                              const std::optional<std::string>& sessionId,
                              const std::optional<std::string>& projectId) = 0;
    // Attaches a run to a registered token; an unknown token is ignored.
    virtual void setRun(const std::string& token, const std::optional<std::string>& runId) = 0;
    // An unknown token is ignored.
    virtual void revoke(const std::string& token) = 0;
    virtual std::optional<CallerInfo> lookup(const std::string& token) const = 0;
};

// Tokens of 24 random bytes, kept in memory under a lock.
class MemoryTokenRegistry final : public TokenRegistry {
public:
    std::string issue(const std::string& employeeId, const std::string& companyId,
                      const std::optional<std::string>& sessionId,
                      const std::optional<std::string>& projectId) override;
    void setRun(const std::string& token, const std::optional<std::string>& runId) override;
    void revoke(const std::string& token) override;
    std::optional<CallerInfo> lookup(const std::string& token) const override;
    size_t count() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, CallerInfo> callers_;
};

// What a conversation broadcasts to the interface and the phone.
struct LiveEvent {
    struct PartialText { std::string employeeId, sessionId, text; bool operator==(const PartialText&) const = default; };
    struct TurnStarted { std::string employeeId, sessionId; bool operator==(const TurnStarted&) const = default; };
    struct TurnEnded { std::string employeeId, sessionId; bool operator==(const TurnEnded&) const = default; };
    struct ToolActivity {
        std::string employeeId, sessionId, name, input;
        bool operator==(const ToolActivity&) const = default;
    };
    struct FastMode {
        std::string employeeId;
        bool on = false;
        std::optional<std::string> blockedReason;
        bool operator==(const FastMode&) const = default;
    };
    struct Commands {
        std::string employeeId;
        std::vector<std::string> names;
        bool operator==(const Commands&) const = default;
    };
    struct PlanMode {
        std::string employeeId, sessionId;
        bool on = false;
        bool operator==(const PlanMode&) const = default;
    };
    struct Subagent {
        std::string employeeId, sessionId;
        SubagentEvent event;
        bool operator==(const Subagent&) const = default;
    };
    // A message row was just stored; `from` is empty for the CEO and the office, `to`
    // for the CEO.
    struct MessageSent {
        std::string companyId;
        std::optional<std::string> from;
        std::optional<std::string> to;
        SpeechAct act = SpeechAct::request;
        bool operator==(const MessageSent&) const = default;
    };
    using Value = std::variant<PartialText, TurnStarted, TurnEnded, ToolActivity, FastMode, Commands, PlanMode, Subagent,
                               MessageSent>;
    Value value;
    template <class T> const T* as() const { return std::get_if<T>(&value); }
    bool operator==(const LiveEvent&) const = default;
};

// Broadcast of live events; send() may be called from any thread. Subscribers are called
// on the sender's thread, often while a conversation is mid-event: they hand the event
// on (post it to their own thread) and never call back into the sender.
class LiveFeed {
public:
    using Subscriber = std::function<void(const LiveEvent&)>;
    // Returns an id for unsubscribe().
    uint64_t subscribe(Subscriber subscriber);
    void unsubscribe(uint64_t id);
    void send(const LiveEvent& event);

private:
    std::mutex mutex_;
    uint64_t next_ = 1;
    std::map<uint64_t, std::shared_ptr<Subscriber>> subscribers_;
};

// The two office operations the sessions call.
class OfficeCalls {
public:
    virtual ~OfficeCalls() = default;
    // The employee's status line: the first 90 characters of `line`, nothing clears it.
    virtual void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) = 0;
    // Asks for the employee to be woken for an office turn soon.
    virtual void wake(const std::string& employeeId) = 0;
};

// A composed turn.
struct Wake {
    std::string text;
    RunTrigger trigger = RunTrigger::message;
    int64_t priority = 0;
    bool hasHumanChat = false;
    std::optional<std::string> taskId;
    std::optional<std::string> projectId;
    std::vector<std::string> messageIds;
    std::vector<std::string> answerIds;
};

// Composes turns from the office's pending work, inside the caller's write transaction.
class WakeComposer {
public:
    virtual ~WakeComposer() = default;
    virtual std::optional<std::string> focusProject(Connection& db, const std::string& employeeId) = 0;
    // The employee's unread office messages, oldest first.
    virtual std::vector<Message> officeUnread(Connection& db, const std::string& employeeId);
    virtual std::optional<Wake> compose(Connection& db, const std::string& employeeId, const std::string& runId,
                                        Timestamp now, const std::optional<std::string>& preamble,
                                        const std::optional<std::string>& projectId) = 0;
    // The CEO's unread messages of a chat session (or, without one, outside chat
    // sessions), marked read and delivered to `runId`.
    virtual std::optional<Wake> composeChat(Connection& db, const std::string& employeeId,
                                            const std::optional<std::string>& sessionId, const std::string& runId,
                                            Timestamp now);
};

// One pending timer; cancel() makes sure it never fires afterwards.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// Timers and background work, off every caller's thread.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // A queue whose work items run one at a time, in order.
    virtual std::function<void(std::function<void()>)> serialQueue() = 0;
};

// A scheduler on a small pool of threads (Asio).
std::shared_ptr<Scheduler> makeThreadScheduler(int threads = 2);

// The waits of the session machinery; tests shorten them.
struct SessionTiming {
    std::chrono::milliseconds stuckCheck{8000};
    std::chrono::milliseconds settleDelay{45000};
    std::chrono::milliseconds settleQuiet{40000};
    std::chrono::milliseconds stdinExitWait{3000};
    std::chrono::milliseconds terminateGrace{2000};
    std::chrono::milliseconds takeoverPoll{250};
    // One unit of warmTTLSeconds.
    std::chrono::milliseconds warmUnit{1000};
};

// Bookkeeping that fails after a turn already failed (or in a background callback) has
// nobody to throw to; it is told on standard error instead of vanishing.
void reportBackgroundFailure(const char* where);

} // namespace didid
