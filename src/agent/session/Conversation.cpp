#include "agent/session/Conversation.h"

#include "agent/process/Shell.h"
#include "agent/process/Utf8Stream.h"
#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/McpConfigFile.h"
#include "core/ids/IDGen.h"
#include "core/model/Cost.h"
#include "core/templates/ModelCatalogue.h"
#include "core/util/Unicode.h"
#include "agent/provider/DivozoCodeProvider.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

namespace didid {

namespace {

const std::set<std::string> kReadOnlyOfficeTools = {"mcp__didid__whoami",   "mcp__didid__read_org_chart",
                                                    "mcp__didid__read_inbox", "mcp__didid__recall",
                                                    "mcp__didid__get_task", "mcp__didid__list_tasks"};

// Said by the agent tool when it is told to resume a conversation it never held.
constexpr std::string_view kUnknownConversation = "No conversation found";

Timestamp now() { return systemClock().now(); }

std::string firstChars(const std::string& text, size_t n) {
    auto g = graphemes(text);
    if (g.size() <= n) return text;
    std::string out;
    for (size_t i = 0; i < n; ++i) out += g[i];
    return out;
}

std::string lastChars(const std::string& text, size_t n) {
    auto g = graphemes(text);
    if (g.size() <= n) return text;
    std::string out;
    for (size_t i = g.size() - n; i < g.size(); ++i) out += g[i];
    return out;
}

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string profileModeOf(PermissionProfile p) { return std::string(divozoPermissionMode(p)); }

// Blocking work off the caller's thread (timer threads must stay free).
void detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

} // namespace

std::string LaunchContext::config() const {
    return employee.model + "|" + (employee.fastMode ? "true" : "false") + "|" +
           std::string(toString(employee.permissionProfile)) + "|" + employee.effort.value_or("");
}

std::shared_ptr<Conversation> Conversation::make(std::string sessionId, std::string employeeId, bool office,
                                                 SessionEnvironment env) {
    return std::shared_ptr<Conversation>(
        new Conversation(std::move(sessionId), std::move(employeeId), office, std::move(env)));
}

Conversation::Conversation(std::string sessionId, std::string employeeId, bool office, SessionEnvironment env)
    : sessionId_(std::move(sessionId)), employeeId_(std::move(employeeId)), office_(office), env_(std::move(env)) {
    decoder_ = env_.provider->makeDecoder();
    lastEvent_ = std::chrono::steady_clock::now();
    if (env_.scheduler) noteQueue_ = env_.scheduler->serialQueue();
}

Conversation::~Conversation() {
    if (warmTask_) warmTask_->cancel();
    if (settleTask_) settleTask_->cancel();
}

// ---- views

bool Conversation::isRunning() const {
    std::lock_guard lock(mutex_);
    return currentRun_.has_value();
}

std::optional<std::string> Conversation::currentRunId() const {
    std::lock_guard lock(mutex_);
    if (!currentRun_) return std::nullopt;
    return currentRun_->id;
}

bool Conversation::isWarm() const {
    std::lock_guard lock(mutex_);
    return processAliveLocked() && !currentRun_;
}

std::vector<SubagentEvent> Conversation::liveSubagents() const {
    std::lock_guard lock(mutex_);
    std::vector<SubagentEvent> out;
    for (auto& [id, e] : running_) out.push_back(e);
    return out;
}

bool Conversation::planMode() const {
    std::lock_guard lock(mutex_);
    return planMode_;
}

Timestamp Conversation::lastActive() const {
    std::lock_guard lock(mutex_);
    return lastActive_;
}

std::vector<std::string> Conversation::slashCommands() const {
    std::lock_guard lock(mutex_);
    return slashCommands_;
}

std::optional<int> Conversation::processId() const {
    std::lock_guard lock(mutex_);
    if (!process_) return std::nullopt;
    return process_->pid();
}

std::string Conversation::stderrTail() const {
    std::lock_guard lock(mutex_);
    return stderrTail_;
}

bool Conversation::hasProcessToken() const {
    std::lock_guard lock(mutex_);
    return processToken_.has_value();
}

void Conversation::setNoteHandler(std::function<void(const RunNote&)> handler) {
    std::lock_guard lock(mutex_);
    noteHandler_ = std::move(handler);
}

void Conversation::emitNote(RunNote note) {
    auto handler = noteHandler_;
    if (!handler) return;
    if (noteQueue_) noteQueue_([handler, note] { handler(note); });
    else handler(note);
}

// ---- turns

std::optional<RunSummary> Conversation::run(const std::string& text, const std::string& runId, RunTrigger trigger,
                                            bool humanChat, const LaunchContext& launch) {
    std::unique_lock lock(mutex_);
    if (currentRun_ || launching_) return std::nullopt;
    RunEventKind opener = humanChat ? RunEventKind::humanMessage : RunEventKind::wake;
    bool reuse = processAliveLocked() && processConfig_ == launch.config();
    if (!reuse) {
        launching_ = true;
        lock.unlock();
        shutdownProcess();
        lock.lock();
        launching_ = false;
        if (currentRun_) return std::nullopt;
        try {
            spawnLocked(launch);
        } catch (const std::exception& e) {
            std::string failure = std::string("Couldn't start Divozo Code: ") + e.what();
            recordLaunchFailureLocked(runId, trigger, opener, text, failure);
            return RunSummary{runId, failure, false, office_, false};
        }
    }
    if (warmTask_) {
        warmTask_->cancel();
        warmTask_.reset();
    }
    beginLocked(runId, trigger, opener, text, false);
    std::optional<std::string> writeFailure;
    if (process_) {
        try {
            process_->write(env_.provider->encodeUserMessage(text));
        } catch (const std::exception& e) {
            writeFailure = std::string("Could not write to the agent: ") + e.what();
        }
    }
    auto promise = std::make_shared<std::promise<RunSummary>>();
    auto future = promise->get_future();
    waiter_ = promise;
    if (writeFailure) {
        textLost_ = true;
        // An agent tool that could not resume the conversation has already left: its end
        // decides whether the conversation starts anew.
        if (lastLaunch_ && lastLaunch_->session.started && !sawOutput_) pendingWriteFailure_ = *writeFailure;
        else finishLocked(RunEnd{false, -1, *writeFailure});
    }
    lock.unlock();
    return future.get();
}

bool Conversation::inject(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!currentRun_ || !processAliveLocked()) return false;
    try {
        process_->write(env_.provider->encodeUserMessage(text));
    } catch (const std::exception&) {
        return false;
    }
    ++seq_;
    recordLocked(RunEvent::make({currentRun_->id, employeeId_, seq_, RunEventKind::humanMessage, text}));
    return true;
}

void Conversation::recordLaunchFailureLocked(const std::string& runId, RunTrigger trigger, RunEventKind opener,
                                             const std::string& text, const std::string& failure) {
    // The turn never started, but its text was taken from the office: leave a closed,
    // failed run behind so the failure shows where the text was expected to be answered.
    Run run = Run::make(companyId_.empty() ? std::string() : companyId_, employeeId_, sessionId_, trigger, text);
    run.id = runId;
    run.endedAt = run.startedAt;
    run.outcome = RunOutcome::error;
    run.error = failure;
    try {
        env_.db->write([&](Connection& c) {
            if (run.companyId.empty())
                run.companyId = c.scalar<std::string>("SELECT companyId FROM employee WHERE id = ?",
                                                      dbArgs(employeeId_))
                                    .value_or("");
            c.insert(run);
            auto opening = RunEvent::make({runId, employeeId_, 1, opener, text});
            opening.sessionId = sessionId_;
            c.insert(opening);
            auto closing = RunEvent::make({runId, employeeId_, 2, RunEventKind::result, failure});
            closing.isError = true;
            closing.sessionId = sessionId_;
            c.insert(closing);
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

void Conversation::beginLocked(const std::string& runId, RunTrigger trigger, RunEventKind opener,
                               const std::string& text, bool autonomous) {
    Run run = Run::make(companyId_, employeeId_, sessionId_, trigger, text);
    run.id = runId;
    if (process_) {
        run.pid = process_->pid();
        run.pgid = process_->pid();
    }
    currentRun_ = run;
    seq_ = 0;
    agg_ = RunAggregate{};
    interruptRequested_ = false;
    textLost_ = false;
    pendingWriteFailure_.reset();
    if (settleTask_) settleTask_->cancel();
    if (processToken_) env_.tokens->setRun(*processToken_, runId);
    try {
        env_.db->write([&](Connection& c) { c.insert(run); });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    seq_ = 1;
    recordLocked(RunEvent::make({runId, employeeId_, 1, opener, text}));
    env_.live->send({LiveEvent::TurnStarted{employeeId_, sessionId_}});
    lastActive_ = now();
    if (autonomous) emitNote({RunNote::Kind::started, std::nullopt});
}

void Conversation::ensureRunLocked() {
    if (!currentRun_ && processAliveLocked())
        beginLocked(IDGen::make(now()), RunTrigger::followup, RunEventKind::system,
                    "Picked up again after background work finished.", true);
}

void Conversation::finishLocked(const RunEnd& end) {
    if (!currentRun_) return;
    if (settleTask_) {
        settleTask_->cancel();
        settleTask_.reset();
    }
    Run& run = *currentRun_;
    Timestamp ended = now();
    run.endedAt = ended;
    run.numTurns = agg_.numTurns;
    run.tokensIn = agg_.usage.input;
    run.tokensOut = agg_.usage.output;
    run.cacheRead = agg_.usage.cacheRead;
    run.cacheWrite = agg_.usage.cacheWrite;
    run.costUSD = agg_.cost;

    std::optional<std::string> failure;
    std::string closingText;
    bool closingError = false;
    if (!end.completed) {
        run.outcome = interruptRequested_ ? RunOutcome::interrupted
                      : end.code == 0     ? RunOutcome::error
                                          : RunOutcome::crashed;
        std::string tail = lastChars(trimmed(end.detail), 600);
        run.error = "Process exited (" + std::to_string(end.code) + "). " + tail;
        if (!interruptRequested_) failure = run.error;
        closingText = interruptRequested_ ? std::string("Interrupted")
                                          : "The agent process exited unexpectedly (code " +
                                                std::to_string(end.code) + ").\n" + tail;
        closingError = !interruptRequested_;
    } else {
        const auto& st = agg_.subtype;
        if (!st || *st == "success") run.outcome = interruptRequested_ ? RunOutcome::interrupted : RunOutcome::success;
        else if (*st == "error_max_turns") run.outcome = RunOutcome::errorMaxTurns;
        else if (*st == "error_during_execution")
            run.outcome = interruptRequested_ ? RunOutcome::interrupted : RunOutcome::errorDuringExecution;
        else run.outcome = agg_.isError ? RunOutcome::error : RunOutcome::success;
        if (agg_.isError && !interruptRequested_) {
            if (!agg_.text.empty()) failure = firstChars(agg_.text, 300);
            else failure = st.value_or("error");
        }
        if (!agg_.denials.empty()) {
            std::string names;
            for (const auto& d : agg_.denials) names += (names.empty() ? "" : ", ") + d;
            ++seq_;
            recordRowLocked(RunEventKind::system, "Blocked by permissions: " + names +
                                                      ". Grant access from the Inbox or raise their autonomy.");
        }
        double seconds = std::chrono::duration<double>(ended - run.startedAt).count();
        closingText = fmt::format("{} · {} turns · ${:.4f} · {:.1f}s", toString(*run.outcome), agg_.numTurns,
                                  agg_.cost, seconds);
        closingError = agg_.isError && !interruptRequested_;
    }
    ++seq_;
    recordRowLocked(RunEventKind::result, closingText, std::nullopt, std::nullopt, std::nullopt, closingError);

    try {
        env_.db->write([&](Connection& c) {
            c.update(run);
            if (agg_.cost > 0) {
                std::optional<std::string> model;
                size_t start = 0;
                while (start <= processConfig_.size()) {
                    size_t bar = processConfig_.find('|', start);
                    std::string piece = processConfig_.substr(start, bar == std::string::npos ? std::string::npos
                                                                                              : bar - start);
                    if (!piece.empty()) {
                        model = piece;
                        break;
                    }
                    if (bar == std::string::npos) break;
                    start = bar + 1;
                }
                c.insert(CostEntry::make({run.companyId, employeeId_, run.id, sessionId_, model, agg_.usage.input,
                                          agg_.usage.output, agg_.usage.cacheRead, agg_.usage.cacheWrite, agg_.cost,
                                          ended}));
            }
            auto record = c.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE id = ?", dbArgs(sessionId_));
            if (record) {
                if (agg_.contextWindow >= 1) record->contextWindow = agg_.contextWindow;
                record->cumulativeCostUSD += agg_.cost;
                record->cliCostTotal = std::max(record->cliCostTotal, costBaseline_);
                record->lastActiveAt = ended;
                c.update(*record);
            }
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }

    RunSummary summary{run.id, failure, interruptRequested_, office_, !textLost_};
    currentRun_.reset();
    if (processToken_) env_.tokens->setRun(*processToken_, std::nullopt);
    env_.live->send({LiveEvent::TurnEnded{employeeId_, sessionId_}});
    lastActive_ = now();
    if (waiter_) {
        auto w = std::move(waiter_);
        waiter_.reset();
        w->set_value(summary);
    } else {
        emitNote({RunNote::Kind::finished, summary});
    }
    scheduleWarmExpiryLocked();
}

void Conversation::recordLocked(RunEvent event) {
    event.sessionId = sessionId_;
    try {
        env_.db->write([&](Connection& c) { c.insert(event); });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

void Conversation::recordRowLocked(RunEventKind kind, std::string text, std::optional<std::string> toolName,
                                   std::optional<std::string> toolUseId, std::optional<std::string> parentToolUseId,
                                   bool isError) {
    if (!currentRun_) return;
    RunEvent::Init init{currentRun_->id, employeeId_, seq_, kind, std::move(text)};
    init.toolName = std::move(toolName);
    init.toolUseId = std::move(toolUseId);
    init.parentToolUseId = std::move(parentToolUseId);
    init.isError = isError;
    recordLocked(RunEvent::make(std::move(init)));
}

void Conversation::scheduleSettleCheckLocked() {
    if (settleTask_) settleTask_->cancel();
    std::optional<std::string> runId;
    if (currentRun_) runId = currentRun_->id;
    std::weak_ptr<Conversation> weak = weak_from_this();
    settleTask_ = env_.scheduler->after(env_.timing.settleDelay, [weak, runId] {
        if (auto self = weak.lock()) self->settleIfQuiet(runId);
    });
}

void Conversation::settleIfQuiet(const std::optional<std::string>& runId) {
    std::lock_guard lock(mutex_);
    if (!currentRun_ || !runId || *runId != currentRun_->id || !running_.empty()) return;
    if (std::chrono::steady_clock::now() - lastEvent_ > env_.timing.settleQuiet) finishLocked(RunEnd{});
}

// ---- launch

void Conversation::spawnLocked(const LaunchContext& launch) {
    const auto& employee = launch.employee;
    const auto& session = launch.session;
    std::string token = env_.tokens->issue(employee.id, launch.company.id, session.id, session.projectId);
    try {
        std::shared_ptr<McpConfigFile> file;
        if (auto port = env_.currentMcpPort()) {
            try {
                // The configuration carries the token: it goes into a private file, never
                // onto the command line. Without it the agent runs without office tools,
                // which is told rather than silent.
                file = McpConfigFile::writeOffice(*port, token, env_.mcpConfigFolder);
            } catch (const std::exception&) {
                reportBackgroundFailure(__func__);
                file.reset();
            }
        }
        RuntimeSettings settings = env_.currentSettings();
        std::error_code ec;
        std::filesystem::create_directories(session.cwd, ec);

        LaunchRequest r;
        r.executable = launch.divozo;
        r.sessionId = session.id;
        r.resume = session.started;
        r.cwd = session.cwd;
        // An over-long prompt would fail the spawn with a bare E2BIG; say why instead.
        PromptBuilder::checkSystemPrompt(launch.systemPrompt);
        r.systemPrompt = launch.systemPrompt;
        r.model = employee.model;
        r.effort = ModelChoice::launchEffort(employee.model, employee.effort);
        r.permissionMode = planMode_ ? "plan" : profileModeOf(employee.permissionProfile);
        if (file) {
            r.mcpConfigJSON = file->path();
            r.permissionPromptTool = "mcp__didid__approve";
            r.allowedTools = {"mcp__didid"};
        }
        r.disallowedTools = {"EnterPlanMode"};
        std::set<std::string> dirs(launch.addDirs.begin(), launch.addDirs.end());
        dirs.erase(session.cwd);
        r.addDirs.assign(dirs.begin(), dirs.end());
        r.settingSources = settings.settingSources;
        const ModelChoice* choice = ModelChoice::find(employee.model);
        r.settingsJSON = DivozoCodeProvider::settings(employee.fastMode && choice && choice->supportsFast);
        r.environment = launch.tools.environment({{"DIDID_EMPLOYEE_ID", employee.id},
                                                  {"DIDID_COMPANY_ID", launch.company.id},
                                                  {"MCP_TOOL_TIMEOUT", "900000"},
                                                  {"DIDID_MCP_TOKEN", token},
                                                  {"DIDID_SESSION_ID", session.id},
                                                  {"ENABLE_TOOL_SEARCH", "false"}});
        LaunchSpec spec = env_.provider->headlessSpec(r);
        auto child = ChildProcess::spawn(spec);
        if (file) McpConfigFile::removeWhenExits(file, *child);

        process_ = child;
        mcpFile_ = file;
        processConfig_ = launch.config();
        profileMode_ = profileModeOf(employee.permissionProfile);
        processToken_ = token;
        costBaseline_ = session.started ? session.cliCostTotal : 0;
        companyId_ = launch.company.id;
        stateAware_ = false;
        uint64_t generation = ++processGeneration_;
        decoder_ = env_.provider->makeDecoder();
        stderrTail_.clear();
        lastLaunch_ = launch;
        sawOutput_ = false;

        std::weak_ptr<Conversation> weak = weak_from_this();
        // The end of the process is handled once its standard error is in the tail too
        // (or shortly after, when a descendant keeps that pipe open).
        auto errDone = std::make_shared<std::promise<void>>();
        auto errFuture = errDone->get_future().share();
        std::thread([weak, child, generation, errFuture] {
            auto& out = child->stdoutStream();
            // A detached descendant may hold the pipe open long after the agent exited:
            // once the agent is gone and the pipe has been quiet for a short grace, the end
            // is handled. Output already read is always handled first.
            std::optional<std::chrono::steady_clock::time_point> drainUntil;
            for (;;) {
                if (!drainUntil && !child->isRunning())
                    drainUntil = std::chrono::steady_clock::now() + Shell::drainGrace;
                bool timedOut = false;
                auto chunk = out.next(std::chrono::milliseconds(100), timedOut);
                if (!chunk) {
                    if (!timedOut) break;
                    if (drainUntil && std::chrono::steady_clock::now() >= *drainUntil) break;
                    continue;
                }
                auto self = weak.lock();
                if (!self) return;
                self->onOutput(generation, *chunk);
            }
            int status = child->waitForExit();
            errFuture.wait_for(std::chrono::seconds(1));
            if (auto self = weak.lock()) self->processEnded(generation, status);
        }).detach();
        std::thread([weak, child, errDone] {
            auto& err = child->stderrStream();
            // Decoded across reads, so a character split between two reads survives.
            Utf8Stream decoder;
            while (auto chunk = err.next())
                if (auto self = weak.lock()) self->appendStderr(decoder.feed(*chunk));
            if (auto self = weak.lock()) self->appendStderr(decoder.finish());
            errDone->set_value();
        }).detach();
    } catch (...) {
        // A token for a process that never started must not stay usable.
        env_.tokens->revoke(token);
        throw;
    }
}

void Conversation::onOutput(uint64_t generation, const std::string& chunk) {
    std::lock_guard lock(mutex_);
    if (generation != processGeneration_ || !decoder_) return;
    for (auto& e : decoder_->feed(chunk)) handleLocked(e.event);
}

void Conversation::appendStderr(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text.empty()) return;
    stderrTail_ += text;
    if (stderrTail_.size() > 4000) stderrTail_ = lastChars(stderrTail_, 4000);
}

void Conversation::processEnded(uint64_t generation, int status) {
    std::lock_guard lock(mutex_);
    if (generation != processGeneration_) return;
    if (decoder_)
        for (auto& e : decoder_->finish()) handleLocked(e.event);
    if (retryWithoutResumeLocked()) return;
    if (processToken_) env_.tokens->revoke(*processToken_);
    process_.reset();
    processToken_.reset();
    running_.clear();
    if (pendingWriteFailure_) {
        std::string failure = *pendingWriteFailure_;
        pendingWriteFailure_.reset();
        finishLocked(RunEnd{false, -1, failure});
    } else if (currentRun_) {
        finishLocked(RunEnd{false, status, stderrTail_});
    }
}

// A conversation marked started whose agent tool does not know it (a terminal takeover
// that never created it) would fail on every launch: start it anew under its id.
bool Conversation::retryWithoutResumeLocked() {
    if (!currentRun_ || !lastLaunch_ || !lastLaunch_->session.started || sawOutput_) return false;
    if (stderrTail_.find(kUnknownConversation) == std::string::npos) return false;
    try {
        env_.db->write([&](Connection& c) {
            c.execute("UPDATE agent_session SET started = 0 WHERE id = ?", dbArgs(sessionId_));
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    if (processToken_) env_.tokens->revoke(*processToken_);
    process_.reset();
    processToken_.reset();
    running_.clear();
    LaunchContext launch = *lastLaunch_;
    launch.session.started = false;
    try {
        spawnLocked(launch);
        currentRun_->pid = process_->pid();
        currentRun_->pgid = process_->pid();
        if (processToken_) env_.tokens->setRun(*processToken_, currentRun_->id);
        process_->write(env_.provider->encodeUserMessage(currentRun_->wakeText));
        pendingWriteFailure_.reset();
        textLost_ = false;
        return true;
    } catch (const std::exception& e) {
        stderrTail_ += std::string("\n") + e.what();
        return false;
    }
}

// ---- events

void Conversation::handle(const DecodedEvent& event) {
    std::lock_guard lock(mutex_);
    handleLocked(event.event);
}

std::optional<std::string> Conversation::statusLine(const std::string& tool, const std::string& input) {
    auto j = nlohmann::json::parse(input, nullptr, false);
    if (j.is_discarded() || !j.is_object()) j = nlohmann::json::object();
    auto str = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto lastComponent = [&](const char* key) {
        std::string p = str(key).value_or("");
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p == "/") return p;
        size_t slash = p.rfind('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    if (tool == "Bash") {
        auto d = str("description");
        if (!d) d = str("command");
        return "Running " + firstChars(d.value_or("a command"), 60);
    }
    if (tool == "Edit" || tool == "MultiEdit") return "Editing " + lastComponent("file_path");
    if (tool == "Write") return "Writing " + lastComponent("file_path");
    if (tool == "Read") return "Reading " + lastComponent("file_path");
    if (tool == "Grep" || tool == "Glob") return std::string("Searching the code");
    if (tool == "WebSearch") return "Searching the web: " + firstChars(str("query").value_or(""), 50);
    if (tool == "WebFetch") {
        std::string host;
        if (auto url = str("url")) {
            size_t scheme = url->find("://");
            if (scheme != std::string::npos && scheme > 0) {
                std::string rest = url->substr(scheme + 3);
                rest = rest.substr(0, rest.find_first_of("/?#"));
                if (size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
                if (!rest.empty() && rest.front() == '[') {
                    size_t close = rest.find(']');
                    host = close == std::string::npos ? "" : rest.substr(1, close - 1);
                } else {
                    host = rest.substr(0, rest.find(':'));
                }
            }
        }
        return "Reading " + (host.empty() ? std::string("a web page") : host);
    }
    if (tool == "Task" || tool == "Agent") return "Running sub-agents: " + firstChars(str("description").value_or(""), 50);
    if (tool == "TodoWrite") return std::string("Planning");
    return std::nullopt;
}

void Conversation::handleLocked(const AgentEvent& event) {
    lastEvent_ = std::chrono::steady_clock::now();
    sawOutput_ = true;
    using E = AgentEvent;
    if (event.as<E::SessionInit>()) {
        try {
            env_.db->write([&](Connection& c) {
                c.execute("UPDATE agent_session SET started = 1 WHERE id = ? AND started = 0", dbArgs(sessionId_));
            });
        } catch (...) {
            reportBackgroundFailure(__func__);
        }
        if (lastLaunch_) lastLaunch_->session.started = true;
    } else if (auto* t = event.as<E::Text>()) {
        ensureRunLocked();
        if (!currentRun_) return;
        ++seq_;
        recordRowLocked(RunEventKind::assistantText, t->text, std::nullopt, std::nullopt, t->parentToolUseId);
    } else if (auto* th = event.as<E::Thinking>()) {
        ensureRunLocked();
        if (!currentRun_) return;
        ++seq_;
        recordRowLocked(RunEventKind::thinking, firstChars(th->text, 8000));
    } else if (auto* p = event.as<E::PartialText>()) {
        env_.live->send({LiveEvent::PartialText{employeeId_, sessionId_, p->text}});
    } else if (auto* u = event.as<E::ToolUse>()) {
        ensureRunLocked();
        if (!currentRun_) return;
        currentRun_->toolCalls += 1;
        if (u->name.rfind("mcp__didid__", 0) == 0 && !kReadOnlyOfficeTools.count(u->name))
            currentRun_->officeWrites += 1;
        ++seq_;
        recordRowLocked(RunEventKind::toolUse, u->inputJSON, u->name, u->id, u->parentToolUseId);
        if (!u->parentToolUseId) {
            env_.live->send({LiveEvent::ToolActivity{employeeId_, sessionId_, u->name, u->inputJSON}});
            if (office_ && env_.service)
                if (auto phrase = statusLine(u->name, u->inputJSON)) {
                    try {
                        env_.service->setStatusLine(employeeId_, phrase);
                    } catch (...) {
                        reportBackgroundFailure(__func__);
                    }
                }
        }
    } else if (auto* r = event.as<E::ToolResult>()) {
        if (!currentRun_) return;
        int64_t limit = env_.currentSettings().maxToolResultChars;
        std::string content = r->content;
        auto g = graphemes(content);
        if (limit >= 0 && int64_t(g.size()) > limit) {
            std::string cut;
            for (int64_t i = 0; i < limit; ++i) cut += g[size_t(i)];
            content = cut + "\n…[truncated " + std::to_string(int64_t(g.size()) - limit) + " chars]";
        }
        ++seq_;
        recordRowLocked(RunEventKind::toolResult, content, std::nullopt, r->toolUseId, std::nullopt, r->isError);
    } else if (auto* res = event.as<E::Result>()) {
        const TurnResult& tr = res->result;
        ensureRunLocked();
        double prior = costBaseline_;
        costBaseline_ = std::max(prior, tr.totalCostUSD);
        agg_.results += 1;
        agg_.numTurns += tr.numTurns;
        agg_.usage.input += tr.usage.input;
        agg_.usage.output += tr.usage.output;
        agg_.usage.cacheRead += tr.usage.cacheRead;
        agg_.usage.cacheWrite += tr.usage.cacheWrite;
        agg_.cost += std::max(0.0, tr.totalCostUSD - prior);
        agg_.subtype = tr.subtype;
        agg_.isError = tr.isError;
        agg_.text = tr.text;
        agg_.durationMs += tr.durationMs;
        agg_.denials.insert(tr.permissionDenials.begin(), tr.permissionDenials.end());
        if (tr.contextWindow >= 1) agg_.contextWindow = tr.contextWindow;
        if (stateAware_) scheduleSettleCheckLocked();
        else finishLocked(RunEnd{});
    } else if (auto* rl = event.as<E::RateLimit>()) {
        if (rl->status == "allowed" || !currentRun_) return;
        std::string notice = "Rate limited (" + rl->status + ")";
        if (rl->resetsAt) {
            std::time_t t = std::chrono::system_clock::to_time_t(
                std::chrono::time_point_cast<std::chrono::system_clock::duration>(*rl->resetsAt));
            std::tm local{};
            localtime_r(&t, &local);
            char buf[16];
            std::strftime(buf, sizeof buf, "%H:%M", &local);
            notice += std::string(" until ") + buf;
        }
        notice += ".";
        ++seq_;
        recordRowLocked(RunEventKind::system, notice);
    } else if (auto* us = event.as<E::Usage>()) {
        int64_t n = us->usage.contextTokens();
        if (n >= 1) {
            try {
                env_.db->write([&](Connection& c) {
                    c.execute("UPDATE agent_session SET lastContextTokens = ? WHERE id = ?", dbArgs(n, sessionId_));
                });
            } catch (...) {
                reportBackgroundFailure(__func__);
            }
        }
    } else if (auto* f = event.as<E::FastMode>()) {
        env_.live->send({LiveEvent::FastMode{employeeId_, f->state == "on", f->blockedReason}});
    } else if (auto* cm = event.as<E::Commands>()) {
        slashCommands_ = cm->names;
        env_.live->send({LiveEvent::Commands{employeeId_, cm->names}});
    } else if (auto* pm = event.as<E::PermissionMode>()) {
        if (pm->mode != "plan" && planMode_) {
            planMode_ = false;
            env_.live->send({LiveEvent::PlanMode{employeeId_, sessionId_, false}});
            if (pm->mode != profileMode_) sendPermissionModeLocked(profileMode_);
        }
    } else if (auto* ss = event.as<E::SessionState>()) {
        stateAware_ = true;
        if (ss->state == "idle") {
            if (currentRun_) finishLocked(RunEnd{});
        } else {
            ensureRunLocked();
        }
    } else if (auto* sa = event.as<E::Subagent>()) {
        ensureRunLocked();
        SubagentEvent merged = sa->event;
        if (auto it = running_.find(merged.taskId); it != running_.end()) {
            const auto& stored = it->second;
            if (merged.description.empty()) merged.description = stored.description;
            if (!merged.agentType) merged.agentType = stored.agentType;
            if (!merged.kind) merged.kind = stored.kind;
            if (!merged.toolUseId) merged.toolUseId = stored.toolUseId;
            merged.background = stored.background;
        }
        if (sa->event.phase == SubagentEvent::Phase::finished) running_.erase(merged.taskId);
        else running_[merged.taskId] = merged;
        if (currentRun_) {
            ++seq_;
            recordRowLocked(RunEventKind::subagent, merged.json(), std::nullopt, merged.toolUseId);
        }
        env_.live->send({LiveEvent::Subagent{employeeId_, sessionId_, merged}});
    }
}

// ---- control

void Conversation::sendPermissionModeLocked(const std::string& mode) {
    if (!process_) return;
    try {
        process_->write(env_.provider->encodeSetPermissionMode(mode, "mode-" + IDGen::make(now())));
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

void Conversation::setPlanMode(bool on) {
    std::lock_guard lock(mutex_);
    if (planMode_ == on) return;
    planMode_ = on;
    env_.live->send({LiveEvent::PlanMode{employeeId_, sessionId_, on}});
    if (processAliveLocked()) sendPermissionModeLocked(on ? "plan" : profileMode_);
}

void Conversation::interrupt() {
    std::lock_guard lock(mutex_);
    if (!process_ || !currentRun_) return;
    interruptRequested_ = true;
    try {
        process_->write(env_.provider->encodeInterrupt("int-" + IDGen::make(now())));
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    uint64_t generation = processGeneration_;
    std::string runId = currentRun_->id;
    std::weak_ptr<Conversation> weak = weak_from_this();
    env_.scheduler->after(env_.timing.stuckCheck, [weak, generation, runId] {
        if (auto self = weak.lock()) self->forceStopIfStuck(generation, runId);
    });
}

// Only the run that was interrupted is stopped: a turn started since is left alone.
void Conversation::forceStopIfStuck(uint64_t generation, const std::string& runId) {
    std::shared_ptr<ChildProcess> p;
    {
        std::lock_guard lock(mutex_);
        if (generation != processGeneration_ || !currentRun_ || currentRun_->id != runId) return;
        p = process_;
    }
    if (p) {
        auto grace = env_.timing.terminateGrace;
        detached([p, grace] { p->terminate(grace); });
    }
}

void Conversation::scheduleWarmExpiryLocked() {
    if (warmTask_) warmTask_->cancel();
    int64_t ttl = env_.currentSettings().warmTTLSeconds;
    auto delay = env_.timing.warmUnit * std::max<int64_t>(ttl, 0);
    std::weak_ptr<Conversation> weak = weak_from_this();
    warmTask_ = env_.scheduler->after(std::chrono::duration_cast<std::chrono::milliseconds>(delay), [weak] {
        if (auto self = weak.lock()) detached([self] { self->expireWarm(); });
    });
}

void Conversation::expireWarm() {
    {
        std::lock_guard lock(mutex_);
        if (currentRun_) return;
    }
    shutdownProcess();
}

void Conversation::shutdownProcess() {
    std::shared_ptr<ChildProcess> p;
    {
        std::lock_guard lock(mutex_);
        if (warmTask_) {
            warmTask_->cancel();
            warmTask_.reset();
        }
        p = process_;
    }
    if (!p) return;
    try {
        p->closeStdin();
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    if (!p->waitForExit(env_.timing.stdinExitWait)) p->terminate(env_.timing.terminateGrace);
    std::lock_guard lock(mutex_);
    if (process_ != p) return; // ended on its own meanwhile, or already replaced
    if (processToken_) env_.tokens->revoke(*processToken_);
    process_.reset();
    processToken_.reset();
    running_.clear();
}

void Conversation::stop() {
    std::shared_ptr<ChildProcess> p;
    {
        std::lock_guard lock(mutex_);
        if (currentRun_) {
            interruptRequested_ = true;
            p = process_;
        }
    }
    if (!p) {
        if (!isRunning()) shutdownProcess();
        return;
    }
    p->terminate(env_.timing.terminateGrace);
}

} // namespace didid
