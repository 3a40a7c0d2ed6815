#pragma once

#include "agent/session/Conversation.h"
#include "agent/session/SessionEnvironment.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Project.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace didid {

// One employee's serial worker: its conversations, the turns running in them, and the
// bookkeeping every turn goes through. Operations block their caller while a turn runs;
// fields are guarded by a lock that is never held across a wait.
class AgentSession : public std::enable_shared_from_this<AgentSession> {
public:
    static std::shared_ptr<AgentSession> make(std::string employeeId, SessionEnvironment env);

    const std::string& employeeId() const { return employeeId_; }

    bool isRunningTurn() const;
    int activeRuns() const;
    int consecutiveFailures() const;
    bool takeover() const;
    std::optional<std::string> takeoverSession() const;

    // The conversation of an agent-session id, created on first use (keeping the office
    // flag of that first use).
    std::shared_ptr<Conversation> conversation(const std::string& sessionId, bool office);
    std::shared_ptr<Conversation> existingConversation(const std::string& sessionId) const;
    std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> warmConversations() const;
    std::vector<SubagentEvent> liveSubagents() const;

    // An office turn; true when work was handed to a running turn or a turn ran.
    bool runWake();
    void runChat(const std::string& sessionId);
    bool deliverLive(const std::optional<std::string>& sessionId);

    void setPlanMode(bool on, const std::string& sessionId);
    void interrupt(const std::optional<std::string>& sessionId);
    void expireWarm();
    void shutdownProcess();
    void stop();
    void resume();

    struct Takeover {
        SessionRecord record;
        LaunchSpec spec;
    };
    // Prepares a conversation to be driven by hand in a terminal; nothing on failure.
    std::optional<Takeover> beginTakeover(const std::optional<std::string>& sessionId);
    void endTakeover();
    // The takeover's process has exited: its MCP token stops working.
    void takeoverProcessExited();

    static std::optional<std::string> folder(const std::optional<Project>& project);
    static std::vector<std::string> addDirs(const Employee& employee, const Company& company,
                                            const std::optional<Project>& project, const Paths& paths);

private:
    AgentSession(std::string employeeId, SessionEnvironment env);

    void runChanged(bool started, const std::optional<RunSummary>& summary);
    void setStatus(EmployeeStatus status, const std::optional<std::string>& reason);
    // Gives the office back what a turn took but never delivered to an agent.
    void giveBack(const std::string& runId, const std::vector<std::string>& answerIds);
    std::vector<std::shared_ptr<Conversation>> allConversations() const;

    const std::string employeeId_;
    const SessionEnvironment env_;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<Conversation>>> conversations_;
    int activeRuns_ = 0;
    std::set<std::string> starting_;
    int consecutiveFailures_ = 0;
    bool takeover_ = false;
    std::optional<std::string> takeoverSession_;
    std::optional<std::string> takeoverToken_;
    std::shared_ptr<void> takeoverConfig_;
};

} // namespace didid
