#include "agent/session/AgentProcess.h"
#include "agent/session/CommitBatcher.h"

#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/McpConfigFile.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"

#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace didid {

namespace {

constexpr const char* kProcessWhere = "session.process";
constexpr size_t kStderrTail = 4000;

std::string writeFailure(const std::exception& e) { return std::string("Could not write to the agent: ") + e.what(); }

// An output line this long leaves megabytes of freed copies behind (the line buffer, the
// parser, the decoded text, the row): the allocator is asked to return them to the system.
constexpr size_t kProcessLargeLine = size_t(1) << 20;

void returnFreedMemoryAfterLargeLine() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

AgentProcess::AgentProcess(const SessionEnvironment& env, Strand owner, DatabaseLane lane, Events events)
    : env_(env), strand_(std::move(owner)), lane_(std::move(lane)), events_(std::move(events)) {}

AgentProcess::~AgentProcess() {
    if (silenceTimer_) silenceTimer_->cancel();
}

std::shared_ptr<AgentProcess> AgentProcess::start(const SessionEnvironment& env, const LaunchContext& launch,
                                                  bool planMode, Strand owner, DatabaseLane lane, Events events) {
    const auto& employee = launch.employee;
    const auto& session = launch.session;
    std::shared_ptr<AgentProcess> p(new AgentProcess(env, std::move(owner), std::move(lane), std::move(events)));
    p->token_ = env.tokens->issue(employee.id, launch.company.id, session.id, session.projectId);
    try {
        if (auto port = env.currentMcpPort()) {
            try {
                // The configuration carries the token: it goes into a private file, never
                // onto the command line. Without it the agent runs without office tools,
                // which is told rather than silent.
                p->mcpFile_ = McpConfigFile::writeOffice(*port, p->token_, env.mcpConfigFolder);
            } catch (...) {
                env.report(kProcessWhere, employee.id);
            }
        }
        // A task's worktree is never stood in for by an empty folder: without its checkout
        // the start fails.
        std::error_code ec;
        if (session.scope != SessionScope::task) std::filesystem::create_directories(session.cwd, ec);
        // An over-long prompt would fail the start with a bare E2BIG; say why instead.
        PromptBuilder::checkSystemPrompt(launch.systemPrompt);
        p->launch_ = launch;
        p->planMode_ = planMode;
        p->config_ = launch.config();
        p->resumed_ = session.started;
        auto request = headlessRequest(launch, planMode, p->token_,
                                       p->mcpFile_ ? std::optional(p->mcpFile_->path()) : std::nullopt,
                                       env.currentSettings().settingSources);
        p->launch(env.provider->headlessSpec(request));
    } catch (...) {
        // A token for a process that never started must not stay usable.
        env.tokens->revoke(p->token_);
        throw;
    }
    return p;
}

void AgentProcess::launch(const LaunchSpec& spec) {
    std::weak_ptr<AgentProcess> weak = weak_from_this();
    // The handlers learn their process once it exists; all run on the owner's strand,
    // after this step.
    auto self = std::make_shared<std::weak_ptr<Process>>();
    Process::Options options;
    options.strand = strand_;
    // An agent streams many short lines: read once a commit tick at most, as they are
    // stored, so 32 streaming agents cost a wake-up each per tick, not per line.
    options.readPause = CommitBatcher::kTick;
    options.niceness = env_.agentNiceness;
    // What the agent starts in sessions of its own stays below the window and ends with it.
    options.contained = true;
    options.onStdout = [weak, self](std::string_view chunk) {
        if (auto me = weak.lock()) me->onOutput(self->lock(), chunk);
    };
    options.onStderr = [weak, self](std::string_view chunk) {
        if (auto me = weak.lock()) me->onErrors(self->lock(), chunk);
    };
    options.onExit = [weak, self](ExitStatus) {
        if (auto me = weak.lock()) me->onExit(self->lock());
    };
    auto group = std::make_shared<int>(0);
    options.onFinished = [weak, self, group, env = env_, lane = lane_,
                          employee = launch_.employee.id](ExitStatus status) {
        // Whoever holds the process by now: its group is gone.
        recordAgentGroup(env, lane, employee, *group, false);
        if (auto me = weak.lock()) me->onFinished(self->lock(), status);
    };
    auto process = Process::spawn(*env_.runtime, spec, std::move(options));
    *self = process;
    *group = process->pid();
    process_ = std::move(process);
    exited_ = false;
    decoder_ = env_.provider->makeDecoder();
    recordAgentGroup(env_, lane_, launch_.employee.id, *group, true);
}

// Every live agent group of this instance is on record, so what a crash leaves running
// (also a warm process without a run) is stopped at the next start.
void AgentProcess::recordAgentGroup(const SessionEnvironment& env, const DatabaseLane& lane,
                                    const std::string& employeeId, int pgid, bool live) {
    if (!env.db) return;
    Timestamp at = env.now();
    lane.post([db = env.db, runtime = env.runtime, instance = env.instanceId, employeeId, pgid, live, at] {
        try {
            db->write([&](Connection& c) {
                if (live) Q::recordAgentGroup(c, pgid, instance, at);
                else Q::forgetAgentGroup(c, pgid, instance);
            });
        } catch (...) {
            if (runtime) runtime->report(kProcessWhere, {}, std::nullopt, employeeId);
        }
    });
}

bool AgentProcess::running() const { return process_ && !exited_ && !ended_; }

// ---- output

void AgentProcess::onOutput(const std::shared_ptr<Process>& process, std::string_view chunk) {
    if (process != process_) return;
    auto events = decoder_->feed(chunk);
    if (events.empty()) return;
    sawOutput_ = true;
    answered_ = writes_;
    if (silenceTimer_) {
        silenceTimer_->cancel();
        silenceTimer_.reset();
    }
    size_t longest = 0;
    for (const auto& e : events) longest = std::max(longest, e.raw.size());
    events_.decoded(std::move(events));
    if (longest >= kProcessLargeLine) returnFreedMemoryAfterLargeLine();
}

void AgentProcess::onErrors(const std::shared_ptr<Process>& process, std::string_view chunk) {
    if (process != process_) return;
    appendStderr(stderrDecoder_.feed(chunk));
}

void AgentProcess::appendStderr(const std::string& text) {
    if (text.empty()) return;
    stderrTail_ += text;
    if (stderrTail_.size() > kStderrTail) stderrTail_ = suffixCharacters(stderrTail_, kStderrTail);
}

void AgentProcess::onExit(const std::shared_ptr<Process>& process) {
    if (process != process_) return;
    exited_ = true;
    if (silenceTimer_) {
        silenceTimer_->cancel();
        silenceTimer_.reset();
    }
}

// The process exited and its output ended (or was cut after the drain grace).
void AgentProcess::onFinished(const std::shared_ptr<Process>& process, ExitStatus status) {
    if (process != process_) return;
    appendStderr(stderrDecoder_.finish());
    auto last = decoder_->finish();
    if (!last.empty()) sawOutput_ = true;
    if (last.empty() && mayRestart() && restartFresh()) return;
    ended_ = true;
    if (mcpFile_) mcpFile_->remove();
    for (auto& w : exitWaiters_) w.set(true);
    exitWaiters_.clear();
    events_.ended(std::move(last), status.encoded(), stderrTail_);
}

// A refusal may come before the first write arrives (the tool checks the conversation as it
// starts): then the new process simply gets that write. A resumed process nobody was about
// to write to that ends is not started anew.
bool AgentProcess::mayRestart() const {
    return resumed_ && !restarted_ && !stopping_ && !closing_ && !sawOutput_ &&
           (!history_.empty() || writeExpected_);
}

// The agent tool did not take the conversation it was told to resume: start it as a new
// conversation under the same id, and write again what it was given.
bool AgentProcess::restartFresh() {
    restarted_ = true;
    LaunchContext fresh = launch_;
    fresh.session.started = false;
    try {
        auto request = headlessRequest(fresh, planMode_, token_,
                                       mcpFile_ ? std::optional(mcpFile_->path()) : std::nullopt,
                                       env_.currentSettings().settingSources);
        launch(env_.provider->headlessSpec(request));
    } catch (const std::exception& e) {
        appendStderr(std::string("\n") + e.what());
        return false;
    }
    // What the refused process said is not the new one's: a later failure names only its own.
    stderrTail_.clear();
    resumed_ = false;
    for (auto& bytes : history_) {
        try {
            process_->write(bytes);
        } catch (const std::exception& e) {
            env_.report(kProcessWhere, launch_.employee.id, writeFailure(e));
            break;
        }
    }
    armSilenceCheck();
    events_.restarted(process_->pid());
    return true;
}

// ---- input

std::optional<std::string> AgentProcess::write(std::string bytes) {
    if (!process_ || ended_) return std::string("Could not write to the agent: it is not running");
    if (resumed_ && !sawOutput_ && !restarted_) history_.push_back(bytes);
    try {
        process_->write(std::move(bytes));
    } catch (const std::exception& e) {
        return writeFailure(e);
    }
    ++writes_;
    armSilenceCheck();
    return std::nullopt;
}

void AgentProcess::armSilenceCheck() {
    if (silenceTimer_ || stopping_) return;
    std::weak_ptr<AgentProcess> weak = weak_from_this();
    silenceTimer_ = env_.scheduler().after(kSilenceCheck, strand_, [weak, writeNo = writes_] {
        if (auto self = weak.lock()) self->silenceCheck(writeNo);
    });
}

// No output since a write: has the process stopped taking its input?
void AgentProcess::silenceCheck(uint64_t writeNo) {
    silenceTimer_.reset();
    if (answered_ >= writeNo || stopping_ || exited_ || ended_ || !process_) return;
    try {
        // Writes nothing; throws once the input is closed, which a failed write does.
        process_->write(std::string());
    } catch (const std::exception& e) {
        stopping_ = true;
        events_.inputLost(writeFailure(e));
        env_.runtime->spawn(strand_, terminate(std::chrono::milliseconds(2000)), kProcessWhere);
    }
}

void AgentProcess::closeStdin() {
    stopping_ = true;
    if (process_) process_->closeStdin();
}

// ---- end

asio::awaitable<bool> AgentProcess::waitForExit(Scheduler& timers, std::chrono::milliseconds limit) {
    if (!process_ || exited_ || ended_) co_return true;
    OneShot<bool> gone;
    exitWaiters_.push_back(gone);
    // The exit itself is enough; the output may still drain.
    auto process = process_;
    env_.runtime->spawn(
        strand_,
        [](std::shared_ptr<Process> p, OneShot<bool> done) -> asio::awaitable<void> {
            co_await p->wait();
            done.set(true);
        }(process, gone),
        kProcessWhere);
    auto timer = timers.after(limit, strand_, [gone] { gone.set(false); });
    bool ended = co_await gone.wait();
    timer->cancel();
    co_return ended;
}

asio::awaitable<void> AgentProcess::terminate(std::chrono::milliseconds grace) {
    stopping_ = true;
    if (!process_) co_return;
    auto process = process_;
    // The exit is recorded before the output has ended (within the drain grace), and only
    // at the finish does the owner hear of the end and close its run: a stop waits for
    // that, or a quit ends before the run is closed. The finish's handler has run when its
    // waiters resume.
    if (co_await process->terminate(interruptFirst(grace))) co_await process->finished();
}

} // namespace didid
