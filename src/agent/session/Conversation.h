#pragma once

#include "agent/session/AgentProcess.h"
#include "agent/session/Async.h"
#include "agent/session/DatabaseLane.h"
#include "agent/session/Launch.h"
#include "agent/session/RunRecorder.h"
#include "agent/session/SessionEnvironment.h"
#include "agent/session/TurnWrites.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// One agent conversation of one employee: at most one agent process and the open run of
// that process. A serial worker: everything it does runs on its strand, and callers on
// other strands await its operations. Its views (isRunning() and the rest) are copies
// refreshed after each step, readable from any thread, also from a database observer or
// a live-feed subscriber running inside one of its steps.
class Conversation : public std::enable_shared_from_this<Conversation> {
public:
    // `notes` hears of runs the conversation opened or closed with nobody waiting; it is
    // called on `lane`, after the rows that tell of the run, and must only hand the note on.
    // The conversation's rows are committed on `lane`, in the order its steps wrote them.
    static std::shared_ptr<Conversation> make(std::string sessionId, std::string employeeId, bool office,
                                              SessionEnvironment env, DatabaseLane lane,
                                              std::function<void(RunNote)> notes);
    ~Conversation();
    // After the runtime stopped: the open run's caller, or the last one whose answer had not
    // been committed, is let go without an answer.
    void abandonCaller();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    const std::string& sessionId() const { return sessionId_; }
    const std::string& employeeId() const { return employeeId_; }
    bool office() const { return office_; }
    const Strand& strand() const { return strand_; }

    // Views.
    bool isRunning() const;
    std::optional<std::string> currentRunId() const;
    // A process is alive, not being shut down, and no run is open.
    bool isWarm() const;
    std::vector<SubagentEvent> liveSubagents() const;
    bool planMode() const;
    Timestamp lastActive() const;
    std::vector<std::string> slashCommands() const;
    std::optional<int> processId() const;
    std::string stderrTail() const;
    bool hasProcessToken() const;

    // One turn: nothing at once when a run is open; otherwise completes when the run
    // closes (or at once with a failure when the agent tool cannot be started).
    asio::awaitable<std::optional<RunSummary>> run(std::string text, std::string runId, RunTrigger trigger,
                                                   bool humanChat, LaunchContext launch);
    // Writes one more user message into the open run; true once it was written.
    asio::awaitable<bool> inject(std::string text);
    asio::awaitable<void> setPlanMode(bool on);
    // Asks the agent tool to stop the turn; 8 seconds later a turn still open on the same
    // process has its process stopped.
    asio::awaitable<void> interrupt();
    // Shuts an idle process down; leaves a working one alone.
    asio::awaitable<void> expireWarm();
    // Ends the process: its input closed, then the escalating stop when it lingers.
    asio::awaitable<void> shutdownProcess();
    // Ends the employee's work here: an idle process is shut down, a running turn is
    // interrupted and its process terminated.
    asio::awaitable<void> stop();

    // The short present-tense phrase of a tool call for the status line, or nothing.
    static std::optional<std::string> statusLine(const std::string& tool, const std::string& input);

    // Waits the conversation uses.
    static constexpr std::chrono::milliseconds kStuckCheck{8000};
    static constexpr std::chrono::milliseconds kSettleDelay{45000};
    static constexpr std::chrono::milliseconds kSettleQuiet{40000};
    static constexpr std::chrono::milliseconds kStdinExitWait{3000};
    static constexpr std::chrono::milliseconds kTerminateGrace{2000};
    // An employee's status line reaches the database at most this often while it works
    // (the live feed carries every call at once); the last one is written at the turn's
    // end at the latest.
    static constexpr std::chrono::milliseconds kStatusLineEvery{1000};
    // Characters of streamed text one live event carries at most: the last ones of what
    // one step gathered (a single streamed piece of many megabytes is not copied on).
    static constexpr size_t kLiveTextLimit = 65536;
    // Characters of one assistant text a run event stores at most, cut as a tool result
    // is: a text line of many megabytes is not kept whole in the row and its readers.
    static constexpr int64_t kAssistantTextLimit = 262144;

private:
    struct View {
        std::optional<std::string> runId;
        bool warm = false;
        std::vector<SubagentEvent> subagents;
        bool planMode = false;
        Timestamp lastActive{};
        std::vector<std::string> slashCommands;
        std::optional<int> pid;
        std::string stderrTail;
        bool hasToken = false;
    };

    Conversation(std::string sessionId, std::string employeeId, bool office, SessionEnvironment env,
                 DatabaseLane lane, std::function<void(RunNote)> notes);

    // Strand side of the public operations.
    asio::awaitable<std::optional<RunSummary>> runHere(std::shared_ptr<Conversation> self, std::string text,
                                                       std::string runId, RunTrigger trigger, bool humanChat,
                                                       LaunchContext launch);
    asio::awaitable<bool> injectHere(std::shared_ptr<Conversation> self, std::string text);
    asio::awaitable<void> shutdownHere(std::shared_ptr<Conversation> self);
    asio::awaitable<void> stopHere(std::shared_ptr<Conversation> self);
    asio::awaitable<void> terminateHere(std::shared_ptr<Conversation> self, std::shared_ptr<AgentProcess> process);

    void spawn(const LaunchContext& launch);
    void begin(const std::string& runId, RunTrigger trigger, RunEventKind opener, const std::string& text,
               bool autonomous);
    void ensureRun();
    void finish(const RunEnd& end);
    void handle(AgentEvent event);
    void flushPartial();
    void onDecoded(uint64_t generation, std::vector<DecodedEvent> events);
    void processEnded(uint64_t generation, const std::vector<DecodedEvent>& last, int status,
                      const std::string& stderrTail);
    void writeFailed(const std::string& runId, const std::string& failure);
    void scheduleSettleCheck();
    void settleIfQuiet(const std::optional<std::string>& runId);
    void scheduleWarmExpiry();
    void beginWarmExpiry();
    void forceStopIfStuck(uint64_t generation, const std::string& runId);
    void sendPermissionMode(const std::string& mode);
    void forgetProcess();
    bool processAlive() const { return process_ && process_->usable(); }
    // Refreshes the views and hands what the step wrote to the lane, which commits it and
    // then runs what follows the commit. Agent output is `gathered`: its rows go to the
    // shared commit of the next tick when the environment has one.
    void commit(bool gathered = false);
    // Puts the waiting status line in the step's writes once kStatusLineEvery has passed
    // since the last (now when `now`), else arms a timer that does.
    void writeStatusLine(bool now);
    void publish();

    const std::string sessionId_;
    const std::string employeeId_;
    const bool office_;
    const SessionEnvironment env_;
    const Strand strand_;
    const DatabaseLane lane_;
    const std::function<void(RunNote)> notes_;

    // Strand state: the step's writes, the open run, the process.
    TurnWrites writes_;
    RunRecorder recorder_;
    std::shared_ptr<AgentProcess> process_;
    uint64_t processGeneration_ = 0;
    // What the latest process was started with; stays after it ended.
    std::optional<LaunchConfig> processConfig_;
    std::string companyId_;
    std::string stderrTail_;
    // The agent tool's cumulative cost for this conversation as last seen.
    double costBaseline_ = 0;
    bool launching_ = false;
    // The open run: interrupted by the CEO; its text never reached a process; its caller.
    bool interruptRequested_ = false;
    bool textLost_ = false;
    std::optional<OneShot<RunSummary>> waiter_;
    // The last caller's answer, handed on with the rows that end its run: until they are
    // committed, the caller still waits on it.
    std::optional<OneShot<RunSummary>> answering_;
    // The rows waiting to be handed on answer a caller: they are committed without waiting
    // for the tick.
    bool callerAnswered_ = false;
    std::shared_ptr<TimerHandle> warmTimer_;
    std::shared_ptr<TimerHandle> settleTimer_;
    // The status line of the latest tool call not yet written, the last written, when.
    std::optional<std::string> statusPending_;
    std::optional<std::string> statusWritten_;
    Timestamp statusWrittenAt_{};
    std::shared_ptr<TimerHandle> statusTimer_;
    Timestamp lastEvent_{};
    // Streamed text of this step not yet handed to the live feed.
    std::optional<std::string> partial_;
    Timestamp lastActive_{};
    // The agent tool's state as it reported it.
    struct ToolState {
        // Reports session states: ends turns by its idle state, not by its result.
        bool stateAware = false;
        std::map<std::string, SubagentEvent> running;
        bool planMode = false;
        std::string profileMode = "default";
        std::vector<std::string> slashCommands;
    } tool_;

    mutable Mutex viewMutex_;
    View view_ GUARDED_BY(viewMutex_);
};

} // namespace didid
