#pragma once

#include "agent/session/Conversation.h"
#include "agent/session/DatabaseLane.h"
#include "agent/session/SessionEnvironment.h"
#include "agent/session/TurnPreparation.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Project.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace didid {

// One employee's serial worker: its conversations, the turns running in them, and the
// bookkeeping every turn goes through. Its operations run on its strand; a caller awaits
// them and holds no thread meanwhile, and while one awaits a conversation or a timer the
// next request runs. The registry and the views below may be used from any thread.
class AgentSession : public std::enable_shared_from_this<AgentSession> {
public:
    static std::shared_ptr<AgentSession> make(std::string employeeId, SessionEnvironment env);

    const std::string& employeeId() const { return employeeId_; }
    const Strand& strand() const { return strand_; }

    // Views.
    bool isRunningTurn() const;
    int activeRuns() const;
    // Steps whose database work waits for this employee's lane.
    size_t waitingOnLane() const { return lane_.waitingCount(); }
    int consecutiveFailures() const;
    bool takeover() const;
    std::optional<std::string> takeoverSession() const;

    // The conversation of an agent-session id, created on first use (keeping the office
    // flag of that first use). Never suspends.
    std::shared_ptr<Conversation> conversation(const std::string& sessionId, bool office);
    std::shared_ptr<Conversation> existingConversation(const std::string& sessionId) const;
    // Conversations whose process is alive and idle, with when they were last active.
    std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> warmConversations() const;
    // Sub-agents running in any conversation, by task id within each.
    std::vector<SubagentEvent> liveSubagents() const;

    // An office turn; true when work was handed to a running turn or a turn ran.
    asio::awaitable<bool> runWake();
    // Chat turns in a chat session until no CEO message waits there.
    asio::awaitable<void> runChat(std::string sessionId);
    // Writes the CEO's unread messages into the running turn of the session (or, with
    // none, of the office conversation); true when they were written.
    asio::awaitable<bool> deliverLive(std::optional<std::string> sessionId);

    asio::awaitable<void> setPlanMode(bool on, std::string sessionId);
    // One conversation's turn, or, with no session, every conversation's.
    asio::awaitable<void> interrupt(std::optional<std::string> sessionId);
    // Ends the processes of conversations without a running turn.
    asio::awaitable<void> expireWarm();
    // Ends every conversation's process.
    asio::awaitable<void> shutdownProcess();
    // Ends the employee's work: idle processes end, running turns are interrupted and
    // their processes stopped. Returns once every conversation was dealt with.
    asio::awaitable<void> stop();
    asio::awaitable<void> resume();

    struct Takeover {
        SessionRecord record;
        LaunchSpec spec;
        // Counts this session's takeovers: tells a late hand-back of an older one apart.
        uint64_t generation = 0;
    };
    // Prepares a conversation to be driven by hand in a terminal; nothing on failure.
    asio::awaitable<std::optional<Takeover>> beginTakeover(std::optional<std::string> sessionId);
    asio::awaitable<void> endTakeover();
    // Ends only the takeover of that generation: once a newer one has begun, only marks
    // `sessionId` (the older takeover's conversation) as started.
    asio::awaitable<void> endTakeover(uint64_t generation, std::string sessionId);
    // The takeover's process has exited: its MCP token stops working. Any thread.
    void takeoverProcessExited();
    // The same for the takeover of that generation only.
    void takeoverProcessExited(uint64_t generation);

    static std::optional<std::string> folder(const std::optional<Project>& project);
    static std::vector<std::string> addDirs(const Employee& employee, const Company& company,
                                            const std::optional<Project>& project, const Paths& paths);

    // Waits of the takeover.
    static constexpr int kTakeoverPolls = 40;
    static constexpr std::chrono::milliseconds kTakeoverPoll{250};

private:
    AgentSession(std::string employeeId, SessionEnvironment env);

    // Strand side.
    asio::awaitable<bool> runWakeHere(std::shared_ptr<AgentSession> self);
    asio::awaitable<void> runChatHere(std::shared_ptr<AgentSession> self, std::string sessionId);
    asio::awaitable<bool> deliverLiveHere(std::shared_ptr<AgentSession> self, std::optional<std::string> sessionId);
    asio::awaitable<std::optional<Takeover>> beginTakeoverHere(std::shared_ptr<AgentSession> self,
                                                              std::optional<std::string> sessionId);

    // Counts the run on the strand and returns its bookkeeping: database work for the lane.
    std::function<void()> runChanged(bool started, const std::optional<RunSummary>& summary);
    asio::awaitable<void> setStatus(EmployeeStatus status, std::optional<std::string> reason);
    // Gives the office back what a turn took but never delivered to an agent.
    asio::awaitable<void> giveBack(std::string runId, std::vector<std::string> answerIds);
    // Whether a coding turn's worktree is a checkout of its task's repository.
    asio::awaitable<bool> checkoutUsable(TurnCheckout checkout);
    std::vector<std::shared_ptr<Conversation>> allConversations() const;
    void report(const std::string& where, std::string message = {}) const;

    const std::string employeeId_;
    const SessionEnvironment env_;
    const Strand strand_;
    // The database work of this employee's steps, its conversations' and their processes'.
    const DatabaseLane lane_;

    mutable Mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<Conversation>>> conversations_ GUARDED_BY(mutex_);
    int activeRuns_ GUARDED_BY(mutex_) = 0;
    std::set<std::string> starting_ GUARDED_BY(mutex_);
    int consecutiveFailures_ GUARDED_BY(mutex_) = 0;
    bool takeover_ GUARDED_BY(mutex_) = false;
    std::optional<std::string> takeoverSession_ GUARDED_BY(mutex_);
    std::optional<std::string> takeoverToken_ GUARDED_BY(mutex_);
    std::shared_ptr<void> takeoverConfig_ GUARDED_BY(mutex_);
    uint64_t takeoverGeneration_ GUARDED_BY(mutex_) = 0;

    asio::awaitable<void> endTakeoverHere(std::optional<uint64_t> generation, std::optional<std::string> sessionId);
};

} // namespace didid
