#pragma once

#include "agent/process/Utf8Stream.h"
#include "agent/session/Async.h"
#include "agent/session/DatabaseLane.h"
#include "agent/session/Launch.h"
#include "agent/session/SessionEnvironment.h"
#include "core/process/Process.h"
#include "core/runtime/Runtime.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class McpConfigFile;

// The agent tool's process of one conversation, on the shared process runner: its launch
// (token, MCP configuration file, command line), its output decoded on the conversation's
// strand (the process's strand), non-blocking writes to its input, the one fresh start of
// a refused resume, and its stop. It touches no conversation state: what it learns reaches
// the owner through `Events`, every call made on the owner's strand, in order. All
// members are used on that strand.
//
// A resumed launch whose process ends before writing one output line, after it was
// written to, is started once more as a new conversation under the same id, and what was
// written is written again, whatever its standard error said. From then on the standard
// error tail is the new process's alone.
//
// Each process's group is recorded in the database under the environment's instance id
// from its start until its end; those rows are written on the owner's lane.
//
// A write the process has not answered with any output within kSilenceCheck has its input
// looked at: when the process stopped taking it (the write failed) yet runs on, the
// owner hears `inputLost` and the process is stopped.
class AgentProcess : public std::enable_shared_from_this<AgentProcess> {
public:
    struct Events {
        // The events of one chunk of standard output; the next chunk is read after.
        std::function<void(std::vector<DecodedEvent> events)> decoded;
        // The process ended and its output is drained: the decoder's last events, the
        // exit status and the tail of standard error.
        std::function<void(std::vector<DecodedEvent> last, int status, std::string stderrTail)> ended;
        // A refused resume was started anew: the new process id.
        std::function<void(int pid)> restarted;
        // What was written never reached the process, which runs on without a word.
        std::function<void(std::string failure)> inputLost;
    };

    // Issues the process's token, writes its MCP configuration file when the MCP port is
    // known, and starts the agent tool. Throws the launch's error (the token revoked).
    static std::shared_ptr<AgentProcess> start(const SessionEnvironment& env, const LaunchContext& launch,
                                               bool planMode, Strand owner, DatabaseLane lane, Events events);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    int pid() const { return process_->pid(); }
    const LaunchConfig& config() const { return config_; }
    const std::string& token() const { return token_; }
    // Launched with --resume (the agent tool was told the conversation exists).
    bool resumed() const { return resumed_; }
    bool running() const;
    // Being shut down: no turn may start on it.
    bool closing() const { return closing_; }
    void markClosing() { closing_ = true; }
    // Running and not closing.
    bool usable() const { return running() && !closing_; }
    // The last (at most 4000) characters of standard error.
    const std::string& stderrTail() const { return stderrTail_; }

    // Queues `bytes` for standard input and returns at once, never blocking. The failure
    // text ("Could not write to the agent: …") when its input is closed already.
    std::optional<std::string> write(std::string bytes);
    // A write is coming (its run's rows are being committed first): a refused resume ending
    // meanwhile is started anew like one that was written to already.
    void expectWrite() { writeExpected_ = true; }
    void closeStdin();
    // True when the process exited within `limit` (measured by `timers`).
    asio::awaitable<bool> waitForExit(Scheduler& timers, std::chrono::milliseconds limit);
    // The escalating stop (input closed, SIGINT, after `grace` SIGTERM, after `grace` + 2 s
    // SIGKILL); returns once the process is gone and its end was handed to the owner
    // (`ended` ran), or the sequence ran out.
    asio::awaitable<void> terminate(std::chrono::milliseconds grace);

    static constexpr std::chrono::milliseconds kSilenceCheck{3000};

private:
    AgentProcess(const SessionEnvironment& env, Strand owner, DatabaseLane lane, Events events);
    void launch(const LaunchSpec& spec);
    void onOutput(const std::shared_ptr<Process>& process, std::string_view chunk);
    void onErrors(const std::shared_ptr<Process>& process, std::string_view chunk);
    void onExit(const std::shared_ptr<Process>& process);
    void onFinished(const std::shared_ptr<Process>& process, ExitStatus status);
    bool mayRestart() const;
    bool restartFresh();
    void armSilenceCheck();
    void silenceCheck(uint64_t writeNo);
    void appendStderr(const std::string& text);
    static void recordAgentGroup(const SessionEnvironment& env, const DatabaseLane& lane,
                                 const std::string& employeeId, int pgid, bool live);

    const SessionEnvironment env_;
    const Strand strand_;
    const DatabaseLane lane_;
    const Events events_;
    std::shared_ptr<McpConfigFile> mcpFile_;
    LaunchContext launch_;
    bool planMode_ = false;
    LaunchConfig config_;
    std::string token_;
    bool resumed_ = false;
    bool closing_ = false;
    // Stopping on purpose: its end is no refused resume, and its input is closed by us.
    bool stopping_ = false;
    bool exited_ = false;
    bool ended_ = false;
    bool sawOutput_ = false;
    bool restarted_ = false;
    bool writeExpected_ = false;

    std::shared_ptr<Process> process_;
    std::unique_ptr<AgentEventDecoder> decoder_;
    Utf8Stream stderrDecoder_;
    std::string stderrTail_;
    // What was written before the first output line, to write again after a fresh start.
    std::vector<std::string> history_;
    // Writes so far, and the count when output last came.
    uint64_t writes_ = 0;
    uint64_t answered_ = 0;
    std::shared_ptr<TimerHandle> silenceTimer_;
    std::vector<OneShot<bool>> exitWaiters_;
};

} // namespace didid
