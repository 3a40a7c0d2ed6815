#include "ui/demo/DemoScenes.h"

#include "ui/services/AppsCenter.h"

#include "agent/engine/OfficeEngine.h"
#include "core/model/Apps.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <fstream>

namespace didid::DemoScenes {

namespace {

constexpr const char* kCeoName = "Alex";
constexpr const char* kCeoEmail = "alex@kestrelquill.example";

void put(const std::filesystem::path& root, const std::string& relative, const std::string& text) {
    auto path = root / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto temp = path;
    temp += ".partial";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

struct GitPlan {
    std::filesystem::path data;
    Project project;
    std::string company;
    std::optional<std::string> senior;
};

// Runs a step whose failure changes nothing else.
asio::awaitable<void> tryGit(const Git& git, std::vector<std::string> args, std::string in) {
    try {
        co_await git.run(std::move(args), std::move(in));
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
}

asio::awaitable<void> repositorySteps(const Git& git, std::filesystem::path repo, std::filesystem::path remote,
                                      std::filesystem::path data) {
    std::error_code ec;
    std::filesystem::create_directories(repo, ec);
    try {
        co_await git.initialize(repo.string());
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    co_await tryGit(git, {"config", "user.name", kCeoName}, repo.string());
    co_await tryGit(git, {"config", "user.email", kCeoEmail}, repo.string());
    const std::vector<std::tuple<std::string, std::string, std::string>> history = {
        {"README.md", "# Kestrel Quill\n\nBudgeting for freelancers.\n", "Start the app"},
        {"Sources/App/Login.swift",
         "struct Login {\n    let stored: StoredLogin\n    func refresh() async throws {\n        try await "
         "stored.refresh()\n    }\n}\n",
         "Add login"},
        {"Sources/App/Budget.swift", "struct Budget {\n    var limit: Decimal\n    var spent: Decimal\n}\n", "Add budgets"},
        {"Sources/App/Onboarding.swift", "struct Onboarding {\n    let steps = 3\n}\n", "Onboarding skeleton"},
    };
    for (const auto& [path, text, message] : history) {
        put(repo, path, text);
        try {
            co_await git.commit(repo.string(), message, std::nullopt);
        } catch (const std::exception&) {
            // The demo's set-up is best effort: a scene shows what it could make.
        }
    }
    co_await tryGit(git, {"init", "--bare", remote.string()}, data.string());
    co_await tryGit(git, {"remote", "add", "origin", remote.string()}, repo.string());
    co_await tryGit(git, {"push", "-u", "origin", "HEAD"}, repo.string());
    put(repo, "Sources/App/Budget.swift",
        "struct Budget {\n    var limit: Decimal\n    var spent: Decimal\n    var remaining: Decimal { limit - spent "
        "}\n}\n");
    put(repo, "docs/RELEASE.md", "# Release checklist\n\n- Changelog\n- Version bump\n");
}

asio::awaitable<void> gitSteps(std::shared_ptr<OfficeEngine> engine, GitPlan plan) {
    auto git = engine->git();
    auto& rt = engine->runtime();
    auto repo = repositoryFolder(plan.data);
    auto remote = plan.data / "kestrel-remote.git";
    std::error_code ec;
    // A repository made before (the scene run makes it first, the git scene adds the task)
    // keeps its history and changes: committing again would fold the changes in.
    if (!std::filesystem::exists(repo / ".git", ec)) co_await repositorySteps(git, repo, remote, plan.data);

    auto service = engine->service();
    const auto& project = plan.project;
    ProjectChange change;
    change.path = repo.string();
    try {
        co_await rt.offload([&] { service->updateProject(project.id, change); });
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    if (!plan.senior) co_return;
    std::optional<WorkTask> task;
    try {
        task = co_await rt.offload([&] {
            // Registered with the remote the demo made: fetch, pull and push reach that alone.
            auto registered = service->ensureRepo(plan.company, project.id, repo.string(), std::string("main"),
                                                  remote.string());
            TaskDraft draft;
            draft.title = "Fix the login race";
            draft.assigneeId = plan.senior;
            draft.repoId = registered.id;
            draft.projectId = project.id;
            return service->createTask(Caller::human(), plan.company, draft);
        });
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
        co_return;
    }
    co_await engine->prepareWorktree(task->id);
    std::optional<std::string> worktree;
    try {
        worktree = co_await rt.offload([&] {
            return engine->db()->read([&](Connection& c) -> std::optional<std::string> {
                auto row = Q::byId<WorkTask>(c, task->id);
                return row ? row->worktreePath : std::nullopt;
            });
        });
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
        co_return;
    }
    if (!worktree) co_return;
    std::filesystem::path w(*worktree);
    put(w, "Sources/App/Login.swift",
        "struct Login {\n    let stored: StoredLogin\n    private let gate = RefreshGate()\n    func refresh() async "
        "throws {\n        try await gate.once { try await stored.refresh() }\n    }\n}\n");
    co_await tryGit(git, {"config", "user.name", seniorEngineer}, w.string());
    try {
        co_await git.commit(w.string(), "Gate concurrent token refreshes", std::nullopt);
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    put(w, "Tests/LoginTests.swift",
        "// Two refreshes at once share one request.\nfunc refreshesOnce() async throws {\n}\n");
}

} // namespace

namespace {

// The repository, and with `task` the senior engineer's task in a worktree.
void seedGitSteps(AppModel& model, std::function<void()> done, bool task) {
    auto finish = [&] {
        if (done) done();
    };
    const Project* project = model.currentProject();
    if (!project || !model.snap().company) return finish();
    const auto& dataDir = model.environment().dataDir;
    if (!dataDir || dataDir->empty()) return finish();
    GitPlan plan{std::filesystem::path(*dataDir), *project, model.snap().company->id, std::nullopt};
    for (const auto& e : model.snap().employees)
        if (task && e.name == seniorEngineer) {
            plan.senior = e.id;
            break;
        }
    auto anchor = model.anchor();
    auto engine = model.engine();
    // A demo set-up: the scene shows whatever steps succeeded.
    startJob(anchor, engine->runtime(), JobKind::engine, gitSteps(engine, std::move(plan)), [done = std::move(done)](std::exception_ptr) {
        if (done) done();
    });
}

asio::awaitable<void> taskRepoSteps(std::shared_ptr<OfficeEngine> engine, std::string taskId, std::string company,
                                    std::string repoPath) {
    auto& rt = engine->runtime();
    auto service = engine->service();
    try {
        co_await rt.offload([&] {
            Repo repo = service->ensureRepo(company, std::nullopt, repoPath, std::string("main"), std::nullopt);
            service->setTaskRepo(Caller::human(), taskId, repo.id, company);
        });
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    try {
        co_await engine->prepareWorktree(taskId);
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    std::optional<std::string> worktree;
    try {
        worktree = co_await rt.offload([&] {
            return engine->db()->read([&](Connection& c) -> std::optional<std::string> {
                auto row = Q::byId<WorkTask>(c, taskId);
                return row ? row->worktreePath : std::nullopt;
            });
        });
    } catch (const std::exception&) {
        // The demo's set-up is best effort: a scene shows what it could make.
    }
    if (worktree) put(*worktree, "NOTES.md", "# Beta\n\nShip it on Friday.\n");
}

} // namespace

void giveTaskRepo(AppModel& model, std::string taskId, std::string company, std::string repoPath,
                  std::function<void()> done) {
    auto anchor = model.anchor();
    auto engine = model.engine();
    if (!engine) {
        if (done) done();
        return;
    }
    // As above: the scene shows what the steps made.
    startJob(anchor, engine->runtime(), JobKind::engine,
              taskRepoSteps(engine, std::move(taskId), std::move(company), std::move(repoPath)),
              [done = std::move(done)](std::exception_ptr) {
                  if (done) done();
              });
}

std::filesystem::path repositoryFolder(const std::filesystem::path& dataDir) { return dataDir / "kestrel-app"; }

void seedGit(AppModel& model, std::function<void()> done) { seedGitSteps(model, std::move(done), true); }

void seedRepository(AppModel& model, std::function<void()> done) { seedGitSteps(model, std::move(done), false); }

void seedApps(AppModel& model, std::function<void()> done) {
    model.pages().apps().demo();
    const auto& snap = model.snap();
    if (!snap.company) {
        if (done) done();
        return;
    }
    auto service = model.engine()->service();
    auto company = snap.company->id;
    auto chief = snap.company->chiefOfStaffId;
    std::vector<std::string> people;
    for (const auto& e : snap.employees) people.push_back(e.id);
    // Database writes: off the interface's thread.
    startJob<bool>(
        model.anchor(), model.runtime(), JobKind::write,
        [service, company, chief, people] {
            struct Row {
                const char* id;
                const char* name;
                const char* account;
            };
            for (auto row : {Row{"gmail", "Gmail", "gmail_demo"}, Row{"slack", "Slack", "slack_demo"},
                             Row{"notion", "Notion", "notion_demo"},
                             Row{"googlecalendar", "Google Calendar", "gcal_demo"}}) {
                AppModel::attemptQuietly([&] {
                    // No logo address: the demo shows the letter tiles and fetches nothing.
                    service->saveConnection(AppConnection::make(company, row.id, row.name, std::nullopt,
                                                                std::string(row.account), AppConnection::Status::active));
                });
            }
            for (size_t i = 0; i < people.size() && i < 3; ++i)
                AppModel::attemptQuietly([&] { service->setApp("gmail", people[i], true); });
            for (size_t i = 0; i < people.size() && i < 5; ++i)
                AppModel::attemptQuietly([&] { service->setApp("notion", people[i], true); });
            if (chief) AppModel::attemptQuietly([&] { service->setApp("googlecalendar", *chief, true); });
            return true;
        },
        // Each step already dropped its own failure (see attemptQuietly).
        [done = std::move(done)](std::optional<bool>, std::exception_ptr) {
            if (done) done();
        });
}

void showPlanMode(AppModel& model, std::string employeeId, std::function<void()> done) {
    auto* office = model.office();
    if (!office) {
        if (done) done();
        return;
    }
    auto db = office->database();
    auto* live = &model.liveState();
    // The chat's conversation is the one of the project shown, as the composer takes it.
    std::optional<std::string> project;
    if (const auto* p = model.currentProject()) project = p->id;
    startJob<std::optional<SessionRecord>>(
        model.anchor(), model.runtime(), JobKind::read,
        [db, employeeId, project] {
            return db->read([&](Connection& c) {
                return Q::latestActiveSessionInProject(c, employeeId, SessionScope::main, project);
            });
        },
        [live, done = std::move(done)](std::optional<std::optional<SessionRecord>> found, std::exception_ptr) {
            // A scene set-up: without the conversation the picture shows the mode as it was.
            if (found && *found) live->setPlanMode((*found)->id, true);
            if (done) done();
        });
}

void openEngineerChat(AppModel& model) {
    for (const auto& e : model.snap().employees) {
        if (e.name != seniorEngineer) continue;
        if (!(model.navigation().route() == Route::employee(e.id))) model.navigation().navigate(Route::employee(e.id));
        model.navigation().requestEmployeeTab("Chat");
        return;
    }
}

} // namespace didid::DemoScenes
