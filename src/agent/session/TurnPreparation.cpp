/*
 * Turns an employee id, and for a chat a session id, into what launching an agent needs: records
 * are loaded, a project and working folder chosen, the system prompt built, and the session record
 * reused, updated or inserted. Wakes and chats then compose the turn's text last. The three entry
 * points share the same helpers, so prompts and folders follow one set of rules. A prompt hash
 * kept on the session record tells a later wake whether the conversation still runs under current
 * instructions. All writes go through the caller's connection; no transaction is opened here.
 */
#include "agent/session/TurnPreparation.h"

#include "core/model/Department.h"
#include "core/model/Message.h"
#include "core/model/Task.h"
#include "core/paths/EmployeeFolders.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/Q.h"

#include <filesystem>

namespace didid {

namespace {

// The employee's working folder under the current layout, made when missing: never the
// path stored at hiring, which a moved workspace root leaves behind.
std::string employeeFolder(const Employee& employee, const Company& company, const Paths& paths) {
    auto folder = workingFolder(paths, company, employee);
    // The error code keeps a failed creation from throwing; the path is returned either way.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder.string();
}

// The prompt's view of the employee's situation.
PromptBuilder::Context promptContext(Connection& c, const Employee& employee, const Company& company,
                                     const std::optional<Project>& project, bool chat,
                                     std::optional<std::string> codingTaskCwd, const Paths& paths) {
    OrgSnapshot org = Q::org(c, company.id);
    PromptBuilder::Context ctx{employee, company};
    if (employee.departmentId) ctx.department = Q::department(c, *employee.departmentId);
    if (const Employee* m = org.manager(employee.id)) ctx.manager = *m;
    ctx.isManager = org.isManager(employee.id);
    ctx.memoryFile = paths.personMemoryFile(company.slug, employee.slug).string();
    ctx.companyMemoryFile = paths.companyMemoryFile(company.slug).string();
    ctx.workspace = employeeFolder(employee, company, paths);
    ctx.codingTaskCwd = std::move(codingTaskCwd);
    if (project) {
        // Works on a copy so that a path with nothing behind it can be dropped from the prompt's
        // view while the caller's project stays as loaded. The memory file and docs folder are
        // still given, since they depend on the slugs and not on that path.
        Project copy = *project;
        if (!projectFolder(project)) copy.path.reset();
        ctx.project = copy;
        ctx.projectMemoryFile = paths.projectMemoryFile(company.slug, project->slug).string();
        ctx.projectDocsDir = paths.projectDocsDir(company.slug, project->slug).string();
    }
    ctx.chat = chat;
    ctx.apps = Q::appNames(c, employee.id);
    return ctx;
}

} // namespace

// Nothing for no project, a project without a path, a path where nothing exists, or a failed
// check. Callers then fall back to the employee's own folder.
std::optional<std::string> projectFolder(const std::optional<Project>& project) {
    if (!project || !project->path) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::exists(*project->path, ec)) return project->path;
    return std::nullopt;
}

std::vector<std::string> agentFolders(const Employee& employee, const Company& company,
                                      const std::optional<Project>& project, const Paths& paths) {
    std::vector<std::string> out{paths.personDir(company.slug, employee.slug).string(),
                                 paths.companyDir(company.slug).string(), employeeFolder(employee, company, paths)};
    if (project) {
        auto docs = paths.projectDocsDir(company.slug, project->slug);
        // The folder is offered even when it cannot be made; the agent then says so.
        std::error_code ec;
        std::filesystem::create_directories(docs, ec);
        out.push_back(docs.string());
        if (auto f = projectFolder(project)) out.push_back(*f);
    }
    // Trailing slashes are trimmed so that a folder has one spelling; the size test keeps "/" from
    // becoming empty.
    for (auto& d : out)
        while (d.size() > 1 && d.back() == '/') d.pop_back();
    return out;
}

std::optional<PreparedTurn> prepareWake(Connection& c, const TurnInputs& in) {
    auto employee = Q::employee(c, in.employeeId);
    if (!employee || employee->firedAt) return std::nullopt;
    auto company = Q::company(c, employee->companyId);
    if (!company) return std::nullopt;

    // The composer's focus comes first and the company's default project second. With neither, the
    // turn runs without a project and in the employee's folder.
    std::optional<std::string> projectId = in.composer.focusProject(c, in.employeeId);
    if (!projectId)
        if (auto d = Q::defaultProject(c, company->id)) projectId = d->id;
    std::optional<Project> project;
    if (projectId) project = Q::project(c, *projectId);

    std::optional<WorkTask> task;
    // The first unread message that is more than information and names a task decides, and the
    // search ends there even if that task cannot be loaded. An inform about task A followed by a
    // request about task B selects B.
    for (auto& m : in.composer.officeUnread(c, in.employeeId))
        if (m.act != SpeechAct::inform && m.taskId) {
            task = Q::task(c, *m.taskId, company->id);
            break;
        }
    std::optional<WorkTask> coding;
    // Only a task with a worktree that is assigned to this employee makes a coding turn. A message
    // about somebody else's task leaves the turn in the main scope.
    if (task && task->worktreePath && task->assigneeId == in.employeeId) coding = task;

    // A coding turn runs in the task's worktree. Any other turn uses the project's folder, or the
    // employee's when the project has none on disk.
    std::string cwd =
        coding ? *coding->worktreePath : projectFolder(project).value_or(employeeFolder(*employee, *company, in.paths));
    SessionScope scope = coding ? SessionScope::task : SessionScope::main;

    auto ctx = promptContext(c, *employee, *company, project, false,
                             coding ? coding->worktreePath : std::nullopt, in.paths);
    std::string prompt = PromptBuilder::systemPrompt(ctx);
    std::string hash = PromptBuilder::hash(prompt);

    // The lookup is keyed by scope, folder and project as well as employee, so a coding turn asks
    // for a session of its own worktree and not for the main conversation.
    auto record = Q::latestActiveSession(c, in.employeeId, scope, cwd, projectId);
    bool handoff = false;
    if (record) {
        // A record without a fingerprint adopts the current one and goes on; there is nothing to
        // compare it with, so it is not retired.
        if (record->promptHash.empty()) {
            record->promptHash = hash;
            c.update(*record);
        } else if (record->promptHash != hash) {
            // The prompt has changed since this conversation began. The old record is retired and
            // saved before it is let go, which leads to the insert below, and the handoff flag
            // makes the new conversation open with a summary of the last successful run. A wake
            // that simply finds no record gets no such preamble.
            record->state = SessionState::retired;
            c.update(*record);
            record.reset();
            handoff = true;
        }
    }
    if (!record) {
        record = SessionRecord::make({in.employeeId, scope, coding ? std::optional(coding->id) : std::nullopt, cwd,
                                      employee->model, hash, projectId, std::nullopt},
                                     in.clock);
        c.insert(*record);
    }
    std::optional<std::string> preamble;
    if (handoff) preamble = PromptBuilder::handoff(Q::lastSuccessfulRunSummary(c, in.employeeId));
    // Composed after the session is settled, because the preamble depends on whether a
    // conversation was just retired. Without a wake there is no turn to launch.
    auto wake = in.composer.compose(c, in.employeeId, in.runId, in.now, preamble, projectId);
    if (!wake) return std::nullopt;
    LaunchContext launch{*employee, *company, *record, prompt, agentFolders(*employee, *company, project, in.paths),
                         *in.tools.divozo, in.tools};
    std::optional<TurnCheckout> checkout;
    if (coding) {
        // The repository path stays empty when the task names no repository or it is not found;
        // the worktree is passed on regardless.
        std::optional<Repo> repo;
        if (coding->repoId) repo = Q::repoIn(c, *coding->repoId, company->id);
        checkout = TurnCheckout{coding->id, repo ? repo->path : std::string(), *coding->worktreePath};
    }
    return PreparedTurn{std::move(launch), std::move(*wake), std::move(checkout)};
}

std::optional<PreparedTurn> prepareChat(Connection& c, const TurnInputs& in, const std::string& sessionId) {
    auto employee = Q::employee(c, in.employeeId);
    if (!employee || employee->firedAt) return std::nullopt;
    auto company = Q::company(c, employee->companyId);
    if (!company) return std::nullopt;
    auto record = Q::agentSession(c, sessionId);
    if (!record) return std::nullopt;
    std::optional<Project> project;
    if (record->projectId) project = Q::project(c, *record->projectId);
    auto ctx = promptContext(c, *employee, *company, project, true, std::nullopt, in.paths);
    std::string prompt = PromptBuilder::systemPrompt(ctx);
    // Chatting in a session makes it active again, whatever state it was in.
    record->state = SessionState::active;
    // A conversation the office also wakes keeps the fingerprint of the office's prompt, which
    // the next wake compares with its own: the chat's prompt differs from it by being a chat,
    // so taking the chat's would archive the conversation at every wake after a chat.
    if (record->scope == SessionScope::chat)
        record->promptHash = PromptBuilder::hash(prompt);
    else if (record->promptHash.empty())
        record->promptHash = PromptBuilder::hash(
            PromptBuilder::systemPrompt(promptContext(c, *employee, *company, project, false, std::nullopt, in.paths)));
    // Recomputed at each chat turn, so the session follows a project folder that has appeared,
    // moved or vanished since the last one.
    record->cwd = projectFolder(project).value_or(employeeFolder(*employee, *company, in.paths));
    c.update(*record);
    auto wake = in.composer.composeChat(c, in.employeeId, sessionId, in.runId, in.now);
    if (!wake) return std::nullopt;
    LaunchContext launch{*employee, *company, *record, prompt, agentFolders(*employee, *company, project, in.paths),
                         *in.tools.divozo, in.tools};
    return PreparedTurn{std::move(launch), std::move(*wake)};
}

std::optional<PreparedTakeover> prepareTakeover(Connection& c, const std::string& employeeId,
                                                const std::optional<std::string>& sessionId, const Paths& paths,
                                                const Clock& clock) {
    auto employee = Q::employee(c, employeeId);
    if (!employee) return std::nullopt;
    auto company = Q::company(c, employee->companyId);
    if (!company) return std::nullopt;
    std::optional<SessionRecord> record;
    if (sessionId) record = Q::agentSession(c, *sessionId);
    // Reached without a session id and also when the given one finds no record; the main
    // conversation is taken over instead.
    if (!record) record = Q::latestActiveSession(c, employeeId, SessionScope::main);
    std::optional<Project> project;
    if (record && record->projectId) project = Q::project(c, *record->projectId);
    // Also covers a session whose project no longer loads, so the takeover still gets the
    // company's default.
    if (!project) project = Q::defaultProject(c, company->id);
    // The prompt matches the kind of session: a chat record gets the chat prompt, any other the
    // office one.
    bool chat = record && record->scope == SessionScope::chat;
    auto ctx = promptContext(c, *employee, *company, project, chat, std::nullopt, paths);
    std::string prompt = PromptBuilder::systemPrompt(ctx);
    std::string folder = projectFolder(project).value_or(employeeFolder(*employee, *company, paths));
    // A task session keeps its recorded folder, which for a coding turn is the worktree. Other
    // sessions are moved to the current folder, and saved only when it differs.
    if (record && record->scope != SessionScope::task && record->cwd != folder) {
        record->cwd = folder;
        c.update(*record);
    }
    // With nothing to resume, a main session is created with this prompt's hash, the value the
    // next wake compares with its own.
    if (!record) {
        record = SessionRecord::make({employeeId, SessionScope::main, std::nullopt, folder, employee->model,
                                      PromptBuilder::hash(prompt), project ? std::optional(project->id) : std::nullopt,
                                      std::nullopt},
                                     clock);
        c.insert(*record);
    }
    return PreparedTakeover{*record, *employee, *company, prompt, agentFolders(*employee, *company, project, paths)};
}

} // namespace didid
