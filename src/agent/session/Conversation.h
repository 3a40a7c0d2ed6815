#pragma once

#include "agent/process/ExecutableLocator.h"
#include "agent/session/SessionEnvironment.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/process/ChildProcess.h"

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class McpConfigFile;

// What a wake or chat turn hands a conversation to launch the agent tool.
struct LaunchContext {
    Employee employee;
    Company company;
    SessionRecord session;
    std::string systemPrompt;
    std::vector<std::string> addDirs;
    std::string divozo;
    ToolPaths tools;

    // Model, fast mode, permission profile and stored effort: a change of any of them
    // needs a new process.
    std::string config() const;
};

// What a closed run tells its starter.
struct RunSummary {
    std::string runId;
    std::optional<std::string> failure;
    bool interrupted = false;
    bool office = false;
    // False when the agent process never took the turn's text (it could not be started or
    // written to): what the turn consumed has to be given back.
    bool delivered = true;
    bool operator==(const RunSummary&) const = default;
};

// Runs the conversation began or closed with nobody waiting for them.
struct RunNote {
    enum class Kind { started, finished };
    Kind kind = Kind::started;
    std::optional<RunSummary> summary;
};

// What the result events of a run add up to.
struct RunAggregate {
    int64_t results = 0;
    int64_t numTurns = 0;
    TokenUsage usage;
    double cost = 0;
    std::optional<std::string> subtype;
    bool isError = false;
    std::string text;
    int64_t durationMs = 0;
    std::set<std::string> denials;
    int64_t contextWindow = 0;
};

// One agent conversation of one employee: at most one agent process, and the open run of
// that process. Every member is serialised by the conversation's lock; waits on the
// process happen outside it.
class Conversation : public std::enable_shared_from_this<Conversation> {
public:
    static std::shared_ptr<Conversation> make(std::string sessionId, std::string employeeId, bool office,
                                              SessionEnvironment env);
    ~Conversation();

    const std::string& sessionId() const { return sessionId_; }
    const std::string& employeeId() const { return employeeId_; }
    bool office() const { return office_; }

    bool isRunning() const;
    std::optional<std::string> currentRunId() const;
    bool isWarm() const;
    std::vector<SubagentEvent> liveSubagents() const;
    bool planMode() const;
    Timestamp lastActive() const;
    std::vector<std::string> slashCommands() const;
    std::optional<int> processId() const;
    std::string stderrTail() const;
    bool hasProcessToken() const;

    // Receives notes in order, off the conversation's lock.
    void setNoteHandler(std::function<void(const RunNote&)> handler);

    // Runs one turn: nothing when a run is already open; otherwise blocks until the run
    // closes (or fails to start).
    std::optional<RunSummary> run(const std::string& text, const std::string& runId, RunTrigger trigger,
                                  bool humanChat, const LaunchContext& launch);
    // Writes one more user message into the open run; true when it was written.
    bool inject(const std::string& text);

    void setPlanMode(bool on);
    void interrupt();
    // Shuts an idle process down; leaves a working one alone.
    void expireWarm();
    // Ends the process: its input closed, then the escalating stop when it lingers.
    void shutdownProcess();
    // Ends the employee's work here: an idle process is shut down, a running turn is
    // interrupted and its process terminated.
    void stop();

    // One decoded agent event of the current process.
    void handle(const DecodedEvent& event);

    // The short present-tense phrase of a tool call for the status line, or nothing.
    static std::optional<std::string> statusLine(const std::string& tool, const std::string& input);

private:
    struct RunEnd {
        bool completed = true;
        int code = 0;
        std::string detail;
    };

    Conversation(std::string sessionId, std::string employeeId, bool office, SessionEnvironment env);

    void spawnLocked(const LaunchContext& launch);
    void recordLaunchFailureLocked(const std::string& runId, RunTrigger trigger, RunEventKind opener,
                                   const std::string& text, const std::string& failure);
    void beginLocked(const std::string& runId, RunTrigger trigger, RunEventKind opener, const std::string& text,
                     bool autonomous);
    void ensureRunLocked();
    void finishLocked(const RunEnd& end);
    void recordLocked(RunEvent event);
    void recordRowLocked(RunEventKind kind, std::string text, std::optional<std::string> toolName = std::nullopt,
                         std::optional<std::string> toolUseId = std::nullopt,
                         std::optional<std::string> parentToolUseId = std::nullopt, bool isError = false);
    void handleLocked(const AgentEvent& event);
    void scheduleSettleCheckLocked();
    void settleIfQuiet(const std::optional<std::string>& runId);
    void scheduleWarmExpiryLocked();
    void sendPermissionModeLocked(const std::string& mode);
    void forceStopIfStuck(uint64_t generation, const std::string& runId);
    void onOutput(uint64_t generation, const std::string& chunk);
    void appendStderr(const std::string& text);
    void processEnded(uint64_t generation, int status);
    bool retryWithoutResumeLocked();
    void emitNote(RunNote note);
    bool processAliveLocked() const { return process_ && process_->isRunning(); }

    const std::string sessionId_;
    const std::string employeeId_;
    const bool office_;
    const SessionEnvironment env_;

    mutable std::mutex mutex_;
    std::function<void(const RunNote&)> noteHandler_;
    std::function<void(std::function<void()>)> noteQueue_;

    std::shared_ptr<ChildProcess> process_;
    std::shared_ptr<McpConfigFile> mcpFile_;
    std::optional<std::string> processToken_;
    uint64_t processGeneration_ = 0;
    std::string processConfig_;
    double costBaseline_ = 0;
    std::unique_ptr<AgentEventDecoder> decoder_;
    std::string stderrTail_;
    std::string companyId_;
    std::optional<Run> currentRun_;
    int64_t seq_ = 0;
    RunAggregate agg_;
    bool stateAware_ = false;
    bool interruptRequested_ = false;
    std::shared_ptr<std::promise<RunSummary>> waiter_;
    std::shared_ptr<TimerHandle> warmTask_;
    std::shared_ptr<TimerHandle> settleTask_;
    std::chrono::steady_clock::time_point lastEvent_;
    std::map<std::string, SubagentEvent> running_;
    bool planMode_ = false;
    std::string profileMode_ = "default";
    Timestamp lastActive_{};
    std::vector<std::string> slashCommands_;

    // The launch of the live process, kept to start the conversation anew when the agent
    // tool does not know the conversation it was told to resume.
    std::optional<LaunchContext> lastLaunch_;
    bool sawOutput_ = false;
    bool launching_ = false;
    // The open run's text never reached a process.
    bool textLost_ = false;
    std::optional<std::string> pendingWriteFailure_;
};

} // namespace didid
