#include "agent/session/AgentSession.h"

#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "agent/provider/McpConfigFile.h"
#include "core/ids/IDGen.h"
#include "core/model/Department.h"
#include "core/model/Message.h"
#include "core/model/Task.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"
#include "core/templates/ModelCatalogue.h"
#include "core/util/Unicode.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

namespace didid {

namespace {

Timestamp now() { return systemClock().now(); }

std::string firstChars(const std::string& text, size_t n) {
    auto g = graphemes(text);
    if (g.size() <= n) return text;
    std::string out;
    for (size_t i = 0; i < n; ++i) out += g[i];
    return out;
}

std::optional<Employee> fetchEmployee(Connection& c, const std::string& id) {
    return c.fetchOne<Employee>("SELECT * FROM employee WHERE id = ?", dbArgs(id));
}

std::optional<Project> fetchProject(Connection& c, const std::string& id) {
    return c.fetchOne<Project>("SELECT * FROM project WHERE id = ?", dbArgs(id));
}

// The prompt's view of the employee's situation.
PromptBuilder::Context promptContext(Connection& c, const Employee& employee, const Company& company,
                                     const std::optional<Project>& project, bool chat,
                                     std::optional<std::string> codingTaskCwd, const Paths& paths) {
    OrgSnapshot org = Q::org(c, company.id);
    PromptBuilder::Context ctx{employee, company};
    if (employee.departmentId)
        ctx.department = c.fetchOne<Department>("SELECT * FROM department WHERE id = ?", dbArgs(*employee.departmentId));
    if (const Employee* m = org.manager(employee.id)) ctx.manager = *m;
    ctx.isManager = org.isManager(employee.id);
    ctx.memoryFile = paths.personMemoryFile(company.slug, employee.slug).string();
    ctx.companyMemoryFile = paths.companyMemoryFile(company.slug).string();
    ctx.workspace = employee.workspacePath;
    ctx.codingTaskCwd = std::move(codingTaskCwd);
    if (project) {
        Project copy = *project;
        if (!AgentSession::folder(project)) copy.path.reset();
        ctx.project = copy;
        ctx.projectMemoryFile = paths.projectMemoryFile(company.slug, project->slug).string();
        ctx.projectDocsDir = paths.projectDocsDir(company.slug, project->slug).string();
    }
    ctx.chat = chat;
    ctx.apps = Q::appNames(c, employee.id);
    return ctx;
}

std::string placeholders(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

DbArgs textArgs(const std::vector<std::string>& ids) {
    DbArgs a;
    for (auto& id : ids) a.push_back(id);
    return a;
}

} // namespace

std::shared_ptr<AgentSession> AgentSession::make(std::string employeeId, SessionEnvironment env) {
    return std::shared_ptr<AgentSession>(new AgentSession(std::move(employeeId), std::move(env)));
}

AgentSession::AgentSession(std::string employeeId, SessionEnvironment env)
    : employeeId_(std::move(employeeId)), env_(std::move(env)) {}

bool AgentSession::isRunningTurn() const {
    std::lock_guard lock(mutex_);
    return activeRuns_ > 0;
}

int AgentSession::activeRuns() const {
    std::lock_guard lock(mutex_);
    return activeRuns_;
}

int AgentSession::consecutiveFailures() const {
    std::lock_guard lock(mutex_);
    return consecutiveFailures_;
}

bool AgentSession::takeover() const {
    std::lock_guard lock(mutex_);
    return takeover_;
}

std::optional<std::string> AgentSession::takeoverSession() const {
    std::lock_guard lock(mutex_);
    return takeoverSession_;
}

// ---- conversations

std::shared_ptr<Conversation> AgentSession::conversation(const std::string& sessionId, bool office) {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : conversations_)
        if (id == sessionId) return c;
    auto conv = Conversation::make(sessionId, employeeId_, office, env_);
    std::weak_ptr<AgentSession> weak = weak_from_this();
    // Turns the conversation runs by itself are counted here.
    conv->setNoteHandler([weak](const RunNote& note) {
        if (auto self = weak.lock()) self->runChanged(note.kind == RunNote::Kind::started, note.summary);
    });
    conversations_.emplace_back(sessionId, conv);
    return conv;
}

std::shared_ptr<Conversation> AgentSession::existingConversation(const std::string& sessionId) const {
    std::lock_guard lock(mutex_);
    for (auto& [id, c] : conversations_)
        if (id == sessionId) return c;
    return nullptr;
}

std::vector<std::shared_ptr<Conversation>> AgentSession::allConversations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Conversation>> out;
    for (auto& [id, c] : conversations_) out.push_back(c);
    return out;
}

std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> AgentSession::warmConversations() const {
    std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> out;
    for (auto& c : allConversations())
        if (c->isWarm()) out.emplace_back(c, c->lastActive());
    return out;
}

std::vector<SubagentEvent> AgentSession::liveSubagents() const {
    std::vector<SubagentEvent> out;
    for (auto& c : allConversations()) {
        auto list = c->liveSubagents();
        std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.taskId < b.taskId; });
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

// ---- bookkeeping

void AgentSession::runChanged(bool started, const std::optional<RunSummary>& summary) {
    if (started) {
        {
            std::lock_guard lock(mutex_);
            ++activeRuns_;
        }
        try {
            env_.db->write([&](Connection& c) {
                auto e = fetchEmployee(c, employeeId_);
                if (!e || e->status == EmployeeStatus::paused || e->firedAt) return;
                e->status = EmployeeStatus::working;
                e->statusReason.reset();
                e->statusChangedAt = now();
                c.update(*e);
            });
        } catch (...) {
            reportBackgroundFailure(__func__);
        }
        return;
    }
    std::optional<std::string> failure;
    bool othersRunning;
    int failures;
    {
        std::lock_guard lock(mutex_);
        activeRuns_ = std::max(0, activeRuns_ - 1);
        if (!summary) return;
        if (summary->office) {
            failure = summary->failure;
            if (failure) ++consecutiveFailures_;
            else consecutiveFailures_ = 0;
        }
        othersRunning = activeRuns_ > 0;
        failures = consecutiveFailures_;
    }
    try {
        env_.db->write([&](Connection& c) {
            auto e = fetchEmployee(c, employeeId_);
            if (!e) return;
            if (!othersRunning && (e->status == EmployeeStatus::queued || e->status == EmployeeStatus::working)) {
                auto blocking = c.scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE fromEmployeeId = ? AND "
                                                  "status = 'open' AND blocking = 1",
                                                  dbArgs(employeeId_))
                                    .value_or(0);
                std::vector<std::string> open;
                c.each("SELECT status FROM task WHERE assigneeId = ? AND status IN ('todo', 'inProgress', "
                       "'blocked', 'inReview')",
                       dbArgs(employeeId_), [&](const Row& r) {
                           if (auto* s = std::get_if<std::string>(&r.columns().front().second)) open.push_back(*s);
                       });
                bool allBlocked = !open.empty() && std::all_of(open.begin(), open.end(),
                                                               [](auto& s) { return s == "blocked"; });
                if (failure && failures >= 2) {
                    e->status = EmployeeStatus::error;
                    e->statusReason = failure;
                } else if (blocking > 0) {
                    e->status = EmployeeStatus::waitingOnHuman;
                } else if (allBlocked) {
                    e->status = EmployeeStatus::blocked;
                } else {
                    e->status = EmployeeStatus::idle;
                }
                e->statusChangedAt = now();
                c.update(*e);
            }
            if (failure && failures == 1) {
                Message::Init m;
                m.id = IDGen::make(now());
                m.companyId = e->companyId;
                m.fromKind = ActorKind::system;
                m.toKind = RecipientKind::employee;
                m.toId = employeeId_;
                m.act = SpeechAct::request;
                m.subject = "Your last turn failed";
                m.bodyMD = "Your previous turn ended with an error: " + firstChars(*failure, 400) +
                           "\nPick up where you left off.";
                c.insert(Message::make(std::move(m)));
            }
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    if (failure && failures == 1 && env_.service) env_.service->wake(employeeId_);
}

void AgentSession::setStatus(EmployeeStatus status, const std::optional<std::string>& reason) {
    try {
        env_.db->write([&](Connection& c) {
            auto e = fetchEmployee(c, employeeId_);
            if (!e) return;
            e->status = status;
            e->statusReason = reason;
            e->statusChangedAt = now();
            c.update(*e);
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

void AgentSession::giveBack(const std::string& runId, const std::vector<std::string>& answerIds) {
    try {
        env_.db->write([&](Connection& c) {
            c.execute("UPDATE message SET readAt = NULL, deliveredRunId = NULL WHERE deliveredRunId = ?",
                      dbArgs(runId));
            if (!answerIds.empty())
                c.execute("UPDATE inbox_item SET responseDelivered = 0 WHERE id IN (" +
                              placeholders(answerIds.size()) + ")",
                          textArgs(answerIds));
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

std::optional<std::string> AgentSession::folder(const std::optional<Project>& project) {
    if (!project || !project->path) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::exists(*project->path, ec)) return project->path;
    return std::nullopt;
}

std::vector<std::string> AgentSession::addDirs(const Employee& employee, const Company& company,
                                               const std::optional<Project>& project, const Paths& paths) {
    std::vector<std::string> out{paths.personDir(company.slug, employee.slug).string(),
                                 paths.companyDir(company.slug).string(), employee.workspacePath};
    if (project) {
        auto docs = paths.projectDocsDir(company.slug, project->slug);
        try {
            Paths::ensure(docs);
        } catch (...) {
            reportBackgroundFailure(__func__);
        }
        out.push_back(docs.string());
        if (auto f = folder(project)) out.push_back(*f);
    }
    for (auto& d : out)
        while (d.size() > 1 && d.back() == '/') d.pop_back();
    return out;
}

// ---- wake turn

namespace {

struct Prepared {
    LaunchContext launch;
    Wake wake;
};

} // namespace

bool AgentSession::runWake() {
    if (takeover()) return false;
    auto tools = env_.currentToolPaths();
    if (!tools || !tools->divozo) {
        setStatus(EmployeeStatus::error, "Divozo Code CLI not found. Install it or set its path in Settings.");
        return false;
    }
    if (deliverLive(std::nullopt)) return true;
    Timestamp start = now();
    std::string runId = IDGen::make(start);
    std::optional<Prepared> prepared;
    try {
        prepared = env_.db->write([&](Connection& c) -> std::optional<Prepared> {
            auto employee = fetchEmployee(c, employeeId_);
            if (!employee || employee->firedAt) return std::nullopt;
            auto company = c.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(employee->companyId));
            if (!company) return std::nullopt;
            if (!env_.composer) return std::nullopt;

            std::optional<std::string> projectId = env_.composer->focusProject(c, employeeId_);
            if (!projectId)
                if (auto d = Q::defaultProject(c, company->id)) projectId = d->id;
            std::optional<Project> project;
            if (projectId) project = fetchProject(c, *projectId);

            std::optional<WorkTask> task;
            for (auto& m : env_.composer->officeUnread(c, employeeId_))
                if (m.act != SpeechAct::inform && m.taskId) {
                    task = c.fetchOne<WorkTask>("SELECT * FROM task WHERE id = ?", dbArgs(*m.taskId));
                    break;
                }
            std::optional<WorkTask> coding;
            if (task && task->worktreePath && task->assigneeId == employeeId_) coding = task;

            std::string cwd = coding ? *coding->worktreePath : folder(project).value_or(employee->workspacePath);
            SessionScope scope = coding ? SessionScope::task : SessionScope::main;

            auto ctx = promptContext(c, *employee, *company, project, false,
                                     coding ? coding->worktreePath : std::nullopt, env_.paths);
            std::string prompt = PromptBuilder::systemPrompt(ctx);
            std::string hash = PromptBuilder::hash(prompt);

            std::string sql = "SELECT * FROM agent_session WHERE employeeId = ? AND state = 'active' AND scope = ? "
                              "AND cwd = ?";
            DbArgs args = dbArgs(employeeId_, scope, cwd);
            if (projectId) {
                sql += " AND projectId = ?";
                args.push_back(*projectId);
            }
            sql += " ORDER BY lastActiveAt DESC LIMIT 1";
            auto record = c.fetchOne<SessionRecord>(sql, args);
            bool handoff = false;
            if (record) {
                if (record->promptHash.empty()) {
                    record->promptHash = hash;
                    c.update(*record);
                } else if (record->promptHash != hash) {
                    record->state = SessionState::retired;
                    c.update(*record);
                    record.reset();
                    handoff = true;
                }
            }
            if (!record) {
                record = SessionRecord::make({employeeId_, scope, coding ? std::optional(coding->id) : std::nullopt,
                                              cwd, employee->model, hash, projectId, std::nullopt});
                c.insert(*record);
            }
            std::optional<std::string> preamble;
            if (handoff) {
                std::optional<std::string> summary;
                auto lastRun = c.scalar<std::string>("SELECT id FROM run WHERE employeeId = ? AND outcome = 'success' "
                                                     "ORDER BY startedAt DESC LIMIT 1",
                                                     dbArgs(employeeId_));
                if (lastRun)
                    summary = c.scalar<std::string>("SELECT text FROM run_event WHERE runId = ? AND kind = "
                                                    "'assistantText' AND parentToolUseId IS NULL ORDER BY seq DESC "
                                                    "LIMIT 1",
                                                    dbArgs(*lastRun));
                preamble = PromptBuilder::handoff(summary);
            }
            auto wake = env_.composer->compose(c, employeeId_, runId, now(), preamble, projectId);
            if (!wake) return std::nullopt;
            LaunchContext launch{*employee,
                                 *company,
                                 *record,
                                 prompt,
                                 addDirs(*employee, *company, project, env_.paths),
                                 *tools->divozo,
                                 *tools};
            return Prepared{std::move(launch), std::move(*wake)};
        });
    } catch (const std::exception& e) {
        setStatus(EmployeeStatus::error, std::string("Database error: ") + e.what());
        return false;
    }
    if (!prepared) return false;
    auto conv = conversation(prepared->launch.session.id, true);
    runChanged(true, std::nullopt);
    auto summary = conv->run(prepared->wake.text, runId, prepared->wake.trigger, prepared->wake.hasHumanChat,
                             prepared->launch);
    runChanged(false, summary);
    if (summary) {
        if (!summary->delivered) giveBack(runId, prepared->wake.answerIds);
        return true;
    }
    // The conversation was busy: what the wake took goes back to the office, answers too.
    giveBack(runId, prepared->wake.answerIds);
    return false;
}

// ---- chat turn and live delivery

void AgentSession::runChat(const std::string& sessionId) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (takeover_ && takeoverSession_ == sessionId) return;
        }
        if (deliverLive(sessionId)) return;
        auto tools = env_.currentToolPaths();
        if (!tools || !tools->divozo || !env_.composer) return;
        {
            // Checked and claimed at once: two callers must not both start a turn, nor the
            // one that finds nothing to do release the claim of the one that runs.
            std::lock_guard lock(mutex_);
            if (!starting_.insert(sessionId).second) return;
        }
        auto leave = [&] {
            std::lock_guard lock(mutex_);
            starting_.erase(sessionId);
        };
        Timestamp start = now();
        std::string runId = IDGen::make(start);
        std::optional<Prepared> prepared;
        try {
            prepared = env_.db->write([&](Connection& c) -> std::optional<Prepared> {
                auto employee = fetchEmployee(c, employeeId_);
                if (!employee || employee->firedAt) return std::nullopt;
                auto company = c.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(employee->companyId));
                if (!company) return std::nullopt;
                auto record = c.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE id = ?", dbArgs(sessionId));
                if (!record) return std::nullopt;
                std::optional<Project> project;
                if (record->projectId) project = fetchProject(c, *record->projectId);
                auto ctx = promptContext(c, *employee, *company, project, true, std::nullopt, env_.paths);
                std::string prompt = PromptBuilder::systemPrompt(ctx);
                record->state = SessionState::active;
                record->promptHash = PromptBuilder::hash(prompt);
                c.update(*record);
                auto wake = env_.composer->composeChat(c, employeeId_, sessionId, runId, now());
                if (!wake) return std::nullopt;
                LaunchContext launch{*employee,
                                     *company,
                                     *record,
                                     prompt,
                                     addDirs(*employee, *company, project, env_.paths),
                                     *tools->divozo,
                                     *tools};
                return Prepared{std::move(launch), std::move(*wake)};
            });
        } catch (...) {
            prepared.reset();
        }
        if (!prepared) {
            leave();
            return;
        }
        auto conv = conversation(sessionId, false);
        runChanged(true, std::nullopt);
        auto summary = conv->run(prepared->wake.text, runId, RunTrigger::human, true, prepared->launch);
        runChanged(false, summary);
        // Messages no agent received are unread again, for the next turn (the sweep's),
        // never silently gone.
        bool gaveBack = !summary || !summary->delivered;
        if (gaveBack) giveBack(runId, {});
        std::optional<int64_t> unread;
        try {
            unread = env_.db->read([&](Connection& c) {
                return c.scalar<int64_t>(
                           "SELECT COUNT(*) FROM message WHERE toId = ? AND sessionId = ? AND readAt IS NULL",
                           dbArgs(employeeId_, sessionId))
                    .value_or(0);
            });
        } catch (...) {
            reportBackgroundFailure(__func__);
        }
        leave();
        if (!unread || *unread == 0 || gaveBack) return;
    }
}

bool AgentSession::deliverLive(const std::optional<std::string>& sessionId) {
    std::shared_ptr<Conversation> conv;
    if (sessionId) {
        conv = existingConversation(*sessionId);
    } else {
        for (auto& c : allConversations())
            if (c->office() && c->isRunning()) {
                conv = c;
                break;
            }
    }
    if (!conv || !env_.composer) return false;
    auto runId = conv->currentRunId();
    if (!runId) return false;
    std::optional<Wake> wake;
    try {
        wake = env_.db->write(
            [&](Connection& c) { return env_.composer->composeChat(c, employeeId_, sessionId, *runId, now()); });
    } catch (...) {
        return false;
    }
    if (!wake) return false;
    if (conv->inject(wake->text)) return true;
    try {
        env_.db->write([&](Connection& c) {
            c.execute("UPDATE message SET readAt = NULL, deliveredRunId = NULL WHERE id IN (" +
                          placeholders(wake->messageIds.size()) + ")",
                      textArgs(wake->messageIds));
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    return false;
}

// ---- controls

void AgentSession::setPlanMode(bool on, const std::string& sessionId) {
    bool office = true;
    try {
        auto scope = env_.db->read([&](Connection& c) {
            return c.scalar<std::string>("SELECT scope FROM agent_session WHERE id = ?", dbArgs(sessionId));
        });
        office = !(scope && *scope == "chat");
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
    conversation(sessionId, office)->setPlanMode(on);
}

void AgentSession::interrupt(const std::optional<std::string>& sessionId) {
    if (sessionId) {
        if (auto c = existingConversation(*sessionId)) c->interrupt();
        return;
    }
    for (auto& c : allConversations()) c->interrupt();
}

void AgentSession::expireWarm() {
    for (auto& c : allConversations()) c->expireWarm();
}

void AgentSession::shutdownProcess() {
    for (auto& c : allConversations()) c->shutdownProcess();
}

void AgentSession::stop() {
    for (auto& c : allConversations()) c->stop();
}

void AgentSession::resume() {
    std::lock_guard lock(mutex_);
    consecutiveFailures_ = 0;
}

// ---- terminal takeover

std::optional<AgentSession::Takeover> AgentSession::beginTakeover(const std::optional<std::string>& sessionId) {
    auto tools = env_.currentToolPaths();
    if (!tools || !tools->divozo) return std::nullopt;
    struct Prep {
        SessionRecord record;
        Employee employee;
        Company company;
        std::string prompt;
        std::vector<std::string> addDirs;
    };
    std::optional<Prep> prep;
    try {
        prep = env_.db->write([&](Connection& c) -> std::optional<Prep> {
            auto employee = fetchEmployee(c, employeeId_);
            if (!employee) return std::nullopt;
            auto company = c.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(employee->companyId));
            if (!company) return std::nullopt;
            std::optional<SessionRecord> record;
            if (sessionId)
                record = c.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE id = ?", dbArgs(*sessionId));
            if (!record)
                record = c.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? AND state = "
                                                   "'active' AND scope = 'main' ORDER BY lastActiveAt DESC LIMIT 1",
                                                   dbArgs(employeeId_));
            std::optional<Project> project;
            if (record && record->projectId) project = fetchProject(c, *record->projectId);
            if (!project) project = Q::defaultProject(c, company->id);
            bool chat = record && record->scope == SessionScope::chat;
            auto ctx = promptContext(c, *employee, *company, project, chat, std::nullopt, env_.paths);
            std::string prompt = PromptBuilder::systemPrompt(ctx);
            if (!record) {
                record = SessionRecord::make({employeeId_, SessionScope::main, std::nullopt,
                                              folder(project).value_or(employee->workspacePath), employee->model,
                                              PromptBuilder::hash(prompt),
                                              project ? std::optional(project->id) : std::nullopt, std::nullopt});
                c.insert(*record);
            }
            return Prep{*record, *employee, *company, prompt, addDirs(*employee, *company, project, env_.paths)};
        });
    } catch (...) {
        return std::nullopt;
    }
    if (!prep) return std::nullopt;
    const SessionRecord& record = prep->record;

    if (auto conv = existingConversation(record.id)) {
        if (conv->isRunning()) conv->interrupt();
        for (int i = 0; i < 40; ++i)
            if (conv->currentRunId()) std::this_thread::sleep_for(env_.timing.takeoverPoll);
        conv->shutdownProcess();
    }

    std::string token =
        env_.tokens->issue(prep->employee.id, prep->company.id, record.id, record.projectId);
    std::shared_ptr<McpConfigFile> file;
    if (auto port = env_.currentMcpPort()) {
        try {
            // Kept in a private file for the takeover's life: the token stays off the
            // command line.
            file = McpConfigFile::writeOffice(*port, token, env_.mcpConfigFolder);
        } catch (...) {
            reportBackgroundFailure(__func__);
        }
    }
    std::optional<std::string> previousToken;
    {
        std::lock_guard lock(mutex_);
        takeover_ = true;
        takeoverSession_ = record.id;
        previousToken = takeoverToken_;
        takeoverToken_ = token;
        takeoverConfig_ = file;
    }
    if (previousToken) env_.tokens->revoke(*previousToken);

    RuntimeSettings settings = env_.currentSettings();
    LaunchRequest r;
    r.executable = *tools->divozo;
    r.sessionId = record.id;
    r.resume = record.started;
    r.cwd = record.cwd;
    r.systemPrompt = prep->prompt;
    r.model = prep->employee.model;
    r.effort = ModelChoice::launchEffort(prep->employee.model, prep->employee.effort);
    r.permissionMode = std::string(divozoPermissionMode(prep->employee.permissionProfile));
    if (file) r.mcpConfigJSON = file->path();
    for (auto& d : prep->addDirs)
        if (d != record.cwd) r.addDirs.push_back(d);
    r.settingSources = settings.settingSources;
    r.settingsJSON = DivozoCodeProvider::guardrailSettings;
    r.environment = tools->environment({{"DIDID_EMPLOYEE_ID", prep->employee.id}, {"ENABLE_TOOL_SEARCH", "false"}});
    LaunchSpec spec = env_.provider->interactiveSpec(r);
    if (!record.started)
        for (auto& a : spec.arguments)
            if (a == "--resume") a = "--session-id";
    return Takeover{record, spec};
}

void AgentSession::endTakeover() {
    std::optional<std::string> sessionId;
    std::optional<std::string> token;
    {
        std::lock_guard lock(mutex_);
        takeover_ = false;
        sessionId = std::move(takeoverSession_);
        takeoverSession_.reset();
        token = std::move(takeoverToken_);
        takeoverToken_.reset();
        takeoverConfig_.reset();
    }
    if (token) env_.tokens->revoke(*token);
    if (!sessionId) return;
    try {
        env_.db->write([&](Connection& c) {
            c.execute("UPDATE agent_session SET started = 1 WHERE id = ?", dbArgs(*sessionId));
        });
    } catch (...) {
        reportBackgroundFailure(__func__);
    }
}

void AgentSession::takeoverProcessExited() {
    std::optional<std::string> token;
    {
        std::lock_guard lock(mutex_);
        token = std::move(takeoverToken_);
        takeoverToken_.reset();
        takeoverConfig_.reset();
    }
    if (token) env_.tokens->revoke(*token);
}

} // namespace didid
