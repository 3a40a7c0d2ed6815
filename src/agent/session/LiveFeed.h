#pragma once

// The live events of conversations and the office, broadcast to the interface and the phone.

#include "core/model/Message.h"
#include "core/model/RunEvent.h"
#include "core/util/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace didid {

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

} // namespace didid
