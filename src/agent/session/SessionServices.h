#pragma once

// The services the agent sessions use of their neighbours: the MCP token registry, the
// live feed, the office calls and the wake composer.

#include "core/db/Connection.h"
#include "core/model/Message.h"
#include "core/model/RunEvent.h"
#include "core/model/Run.h"
#include "core/util/ThreadSafety.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

std::size_t hashValue(const CallerInfo& caller);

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

// Tokens of 24 random bytes (32 URL-safe characters), kept only in memory under a lock
// that is held for one map access and nothing else.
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
    mutable Mutex mutex_;
    std::unordered_map<std::string, CallerInfo> callers_ GUARDED_BY(mutex_);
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

// Broadcast of live events; send() may be called from any thread. Subscribers run on the
// sender's thread (a conversation's strand, after the rows the event reports are
// committed) with no lock held, so one may call back into the conversation or the
// session; work that takes long is posted elsewhere.
class LiveFeed {
public:
    using Subscriber = std::function<void(const LiveEvent&)>;
    // Returns an id for unsubscribe().
    uint64_t subscribe(Subscriber subscriber);
    // No call starts after it returns; one already running may still finish.
    void unsubscribe(uint64_t id);
    void send(const LiveEvent& event);

private:
    struct Entry {
        Subscriber call;
        std::atomic<bool> active{true};
    };
    Mutex mutex_;
    uint64_t next_ GUARDED_BY(mutex_) = 1;
    std::map<uint64_t, std::shared_ptr<Entry>> subscribers_ GUARDED_BY(mutex_);
};

// A message from the office itself to an employee. One about a task goes to the task's
// project.
struct SystemNote {
    std::string companyId;
    std::string toId;
    SpeechAct act = SpeechAct::request;
    std::string subject;
    std::string body;
    std::optional<std::string> taskId;
    bool operator==(const SystemNote&) const = default;
};

// The office operations the sessions and the dispatcher call.
class OfficeCalls {
public:
    virtual ~OfficeCalls() = default;
    // The employee's status line: the first 90 characters of `line`, nothing clears it.
    virtual void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) = 0;
    // Asks for the employee to be woken for an office turn soon.
    virtual void wake(const std::string& employeeId) = 0;
    // Stores the messages in one transaction and sends their live events after it.
    virtual void sendSystemMessages(const std::vector<SystemNote>& notes) = 0;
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

} // namespace didid

template <> struct std::hash<didid::CallerInfo> {
    std::size_t operator()(const didid::CallerInfo& c) const { return didid::hashValue(c); }
};
