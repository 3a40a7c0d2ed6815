#include "app/wiring/Bootstrap.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "app/wiring/AgentBrowsers.h"
#include "app/wiring/PhoneCompanion.h"
#include "app/wiring/StartWait.h"
#include "core/db/AppDatabase.h"
#include "core/paths/Paths.h"
#include "core/paths/WorkspaceMove.h"
#include "git/Git.h"
#include "core/query/Q.h"
#include "mcp/EngineAccess.h"
#include "mcp/MCPHost.h"
#include "mcp/tools/DefaultTools.h"
#include "ui/model/OfficeContext.h"
#include "ui/demo/DemoSeed.h"
#include "ui/model/AppSettings.h"
#include "ui/app/Notices.h"
#include "ui/app/WorkspaceMoveProgress.h"
#include "ui/model/UiValues.h"

#include <nlohmann/json.hpp>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <QEventLoop>

#include <cerrno>
#include <future>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace didid {

namespace {

// DIDID_AGENT_NICE: how far below the application the agents run (0-19; 0 turns it off).
// As far as it goes by default: the agents share the application's scheduling group (its
// session's autogroup or its desktop's cgroup), so their nice value weighs them against
// the application's own threads only, and at 10 the window's thread still waited for a
// core through most of a collection of its script heap.
std::optional<int> agentNicenessFromEnvironment() {
    constexpr int kDefault = 19;
    const char* v = std::getenv("DIDID_AGENT_NICE");
    if (!v || !*v) return kDefault;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 0 || n > 19) {
        std::fprintf(stderr, "didid: DIDID_AGENT_NICE must be a number from 0 to 19; using %d\n", kDefault);
        return kDefault;
    }
    return int(n);
}

// The window's thread asks for short slices: on cores the agents keep busy, a woken thread
// whose slice is shorter than the running one's takes the core at once, instead of waiting
// for that slice to end (kernels from 6.12; older ones ignore the request). Its share of the
// cores stays what its nice value gives.
void shortenWindowThreadSlices() {
    constexpr uint64_t kSliceNs = 100'000;
    // As <linux/sched/types.h> has it (which clashes with <sched.h>).
    struct {
        uint32_t size;
        uint32_t sched_policy;
        uint64_t sched_flags;
        int32_t sched_nice;
        uint32_t sched_priority;
        uint64_t sched_runtime, sched_deadline, sched_period;
    } attr{};
    attr.size = sizeof attr;
    attr.sched_policy = 0; // SCHED_OTHER
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    if (errno != 0) return;
    attr.sched_nice = nice;
    attr.sched_runtime = kSliceNs;
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

class WiredMcpServer final : public OfficeServerPort {
public:
    explicit WiredMcpServer(std::shared_ptr<MCPHost> host) : host_(std::move(host)) {}
    int start(int preferredPort) override { return host_->start(preferredPort); }
    void stop() override { host_->stop(); }

private:
    std::shared_ptr<MCPHost> host_;
};

// The office over the engine; failures are told through the model's toasts.
class EngineOffice final : public OfficeContext {
public:
    EngineOffice(Runtime& runtime, std::shared_ptr<OfficeEngine> engine) : runtime_(runtime), engine_(std::move(engine)) {}
    void attach(AppModel* model) { model_ = model; }

    Runtime& runtime() override { return runtime_; }
    std::shared_ptr<AppDatabase> database() override { return engine_->db(); }
    std::shared_ptr<OfficeService> service() override { return engine_->service(); }
    const Paths& paths() override { return engine_->paths(); }
    asio::awaitable<void> pause(std::string employeeId) override { return engine_->pause(std::move(employeeId)); }
    asio::awaitable<void> resume(std::string employeeId) override { return engine_->resume(std::move(employeeId)); }
    asio::awaitable<void> kick() override { return engine_->kick(); }
    asio::awaitable<void> interrupt(std::string employeeId, std::optional<std::string> sessionId) override {
        return engine_->interrupt(std::move(employeeId), std::move(sessionId));
    }
    asio::awaitable<void> setPlanMode(std::string employeeId, std::string sessionId, bool on) override {
        return engine_->setPlanMode(std::move(employeeId), std::move(sessionId), on);
    }
    asio::awaitable<std::shared_ptr<TakeoverLease>> beginTakeover(std::string employeeId,
                                                                  std::optional<std::string> sessionId) override {
        return engine_->beginTakeover(std::move(employeeId), std::move(sessionId));
    }
    asio::awaitable<void> resetConversation(std::string employeeId) override {
        return engine_->resetConversation(std::move(employeeId));
    }
    asio::awaitable<void> runRoutineNow(std::string routineId) override {
        return engine_->runRoutineNow(std::move(routineId));
    }
    RuntimeSettings runtimeSettings() override { return engine_->settings(); }
    asio::awaitable<RuntimeSettings> changeSettings(std::function<void(RuntimeSettings&)> change) override {
        // The store blocks: it runs on the pool.
        return runtime_.offload([engine = engine_, change = std::move(change)] { return engine->changeSettings(change); });
    }
    asio::awaitable<void> setToolOverrides(std::map<std::string, std::string> overrides) override {
        return runtime_.offload(
            [engine = engine_, overrides = std::move(overrides)] { engine->setToolOverrides(overrides); });
    }
    asio::awaitable<std::string> worktreeDiff(std::string taskId, std::string base) override {
        return engine_->worktreeDiff(std::move(taskId), std::move(base));
    }
    asio::awaitable<void> commitWorktree(std::string taskId, std::string message) override {
        return engine_->commitWorktree(std::move(taskId), std::move(message));
    }
    asio::awaitable<void> prepareWorktree(std::string taskId) override {
        return engine_->prepareWorktree(std::move(taskId));
    }
    asio::awaitable<std::optional<std::string>> cleanupWorktree(std::string taskId) override {
        return engine_->cleanupWorktree(std::move(taskId));
    }
    bool canOpenPullRequests() override { return engine_->gh().has_value(); }
    asio::awaitable<std::string> openPullRequest(std::string taskId, std::string title, std::string body,
                                                 bool draft) override {
        return engine_->openPullRequest(std::move(taskId), std::move(title), std::move(body), draft);
    }
    std::shared_ptr<MainAnchor> anchor() override { return model_->anchor(); }
    void report(const std::string& message) override { model_->notices().report(message); }

private:
    Runtime& runtime_;
    std::shared_ptr<OfficeEngine> engine_;
    AppModel* model_ = nullptr;
};

} // namespace

namespace {

// The move of the workspaces' folders the CEO chose in an earlier run, made before the office
// opens any of them. Where it cannot be made the old folder stays in use and the reason is
// kept for the General pane.
WorkspaceMoveResult moveChosenRoot(AppSettings& settings, Paths& paths, const std::string& from,
                                   std::vector<std::string> companies, const BootstrapOptions& options) {
    WorkspaceMove move{from, paths.workspaceRoot};
    move.companies = std::move(companies);
    move.home = Paths::home();
    move.appSupport = paths.appSupport;
    int shown = -1;
    move.progress = [&shown](std::uint64_t done, std::uint64_t total) {
        const int tenth = total ? int(done * 10 / total) : 10;
        if (tenth == shown) return;
        shown = tenth;
        std::fprintf(stderr, "didid: moving the workspaces: %d%% of %.1f MB copied\n", tenth * 10, double(total) / 1e6);
    };
    WorkspaceMoveResult result;
    if (!options.showMoveProgress) {
        result = onStartThread([&] { return moveWorkspaces(move); });
    } else {
        // A copy shows in its window as it goes: this thread runs its events meanwhile (none
        // of the CEO's: no window of the office is open yet).
        WorkspaceMoveProgress view;
        std::function<void()> close;
        QEventLoop loop;
        auto told = move.progress;
        move.progress = [&, last = -1](std::uint64_t done, std::uint64_t total) mutable {
            told(done, total);
            const int permille = total ? int(done * 1000 / total) : 1000;
            if (permille == last) return;
            last = permille;
            QMetaObject::invokeMethod(
                &view,
                [&, done, total] {
                    if (!close) close = options.showMoveProgress(view);
                    view.set(done, total);
                },
                Qt::QueuedConnection);
        };
        auto moving = std::async(std::launch::async, [&] {
            auto r = moveWorkspaces(move);
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            return r;
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        result = moving.get();
        if (close) close();
    }
    settings.remove("workspaceRootFrom");
    paths.workspaceRoot = result.root;
    if (result.problem) {
        if (result.root == Paths::standard().workspaceRoot) settings.remove("workspaceRoot");
        else settings.setString("workspaceRoot", result.root.string());
        settings.setString("workspaceMoveProblem", *result.problem + " Nothing was moved.");
    } else {
        settings.remove("workspaceMoveProblem");
    }
    return result;
}

// Every workspace's folder, archived ones too: the folders a move takes.
std::vector<std::string> companyFolders(Connection& c) {
    std::vector<std::string> out;
    c.each("SELECT \"slug\" FROM \"company\"", {}, [&](const Row& r) {
        if (auto* slug = r.find("slug") ? std::get_if<std::string>(r.find("slug")) : nullptr) out.push_back(*slug);
    });
    return out;
}

// `text` as it stands inside a JSON string.
std::string inJson(const std::string& text) {
    std::string out = nlohmann::json(text).dump();
    return out.substr(1, out.size() - 2);
}

// What the database names under the moved workspaces' folders, named under their new place:
// the folders of tasks, employees, sessions, repositories and projects, and the paths
// written into attachments, transcripts and activity. A session whose folder moved takes the
// prompt of its next wake as its own (the prompt names the folders too), so that wake
// resumes the same conversation.
void moveStoredPaths(Connection& c, const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::vector<std::string>& companies) {
    auto textOf = [](const Row& r, const char* name) -> const std::string* {
        return r.find(name) ? std::get_if<std::string>(r.find(name)) : nullptr;
    };
    auto keyOf = [](const Row& r) -> std::optional<std::int64_t> {
        auto* v = r.find("k");
        if (!v) return std::nullopt;
        if (auto* i = std::get_if<std::int64_t>(v)) return *i;
        return std::nullopt;
    };
    const std::pair<const char*, const char*> folders[] = {
        {"task", "worktreePath"}, {"employee", "workspacePath"}, {"agent_session", "cwd"},
        {"repo", "path"},         {"project", "path"},
    };
    const std::pair<const char*, const char*> texts[] = {
        {"task", "attachments"},     {"task", "descriptionMD"},    {"task", "resultMD"},
        {"task_activity", "bodyMD"}, {"message", "bodyMD"},        {"run", "wakeText"},
        {"run_event", "text"},       {"run_event", "rawJSON"},     {"inbox_item", "bodyMD"},
        {"inbox_item", "payload"},
    };
    for (const auto& company : companies) {
        const std::filesystem::path oldDir = from / company, newDir = to / company;
        for (auto [table, column] : folders) {
            std::vector<std::pair<std::int64_t, std::string>> moved;
            c.each(std::string("SELECT rowid AS k, \"") + column + "\" AS p FROM \"" + table + "\" WHERE \"" +
                       column + "\" IS NOT NULL",
                   {}, [&](const Row& r) {
                       auto k = keyOf(r);
                       auto* p = textOf(r, "p");
                       if (!k || !p) return;
                       if (auto next = movedPath(*p, oldDir, newDir)) moved.emplace_back(*k, *next);
                   });
            const std::string extra = std::string(table) == "agent_session" ? ", \"promptHash\" = ''" : "";
            for (const auto& [k, path] : moved)
                c.execute(std::string("UPDATE \"") + table + "\" SET \"" + column + "\" = ?" + extra +
                              " WHERE rowid = ?",
                          dbArgs(path, k));
        }
        std::vector<std::pair<std::string, std::string>> forms{{oldDir.string(), newDir.string()}};
        if (inJson(oldDir.string()) != oldDir.string() || inJson(newDir.string()) != newDir.string())
            forms.emplace_back(inJson(oldDir.string()), inJson(newDir.string()));
        for (auto [table, column] : texts) {
            for (const auto& [was, now] : forms) {
                std::vector<std::pair<std::int64_t, std::string>> moved;
                c.each(std::string("SELECT rowid AS k, \"") + column + "\" AS p FROM \"" + table + "\" WHERE instr(\"" +
                           column + "\", ?) > 0",
                       dbArgs(was), [&](const Row& r) {
                           auto k = keyOf(r);
                           auto* p = textOf(r, "p");
                           if (!k || !p) return;
                           if (auto next = movedPathsInText(*p, was, now)) moved.emplace_back(*k, *next);
                       });
                for (const auto& [k, text] : moved)
                    c.execute(std::string("UPDATE \"") + table + "\" SET \"" + column + "\" = ? WHERE rowid = ?",
                              dbArgs(text, k));
            }
        }
    }
}

// `git worktree repair <worktrees>` in each moved worktree's repository.
std::vector<std::string> repairWorktrees(Runtime& runtime, const std::filesystem::path& from,
                                         const std::filesystem::path& to, const std::vector<std::string>& companies) {
    Git git;
    git.runtime = &runtime;
    return repairMovedWorktrees(
        from, to, companies,
        [&](const std::filesystem::path& gitDir,
            const std::vector<std::filesystem::path>& worktrees) -> std::optional<std::string> {
            std::vector<std::string> args{"worktree", "repair"};
            for (const auto& w : worktrees)
                args.push_back(w.string());
            try {
                asio::co_spawn(runtime.executor(), git.run(args, gitDir.string()), asio::use_future).get();
                return std::nullopt;
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
}

} // namespace

std::unique_ptr<AppModel> bootstrap(AppSettings& settings, const StartEnvironment& env, BootstrapOptions options) {
    std::signal(SIGPIPE, SIG_IGN);
    shortenWindowThreadSlices();

    AppServices s;
    Runtime::Options ro;
    ro.ioThreads = options.ioThreads;
    ro.blockingThreads = options.blockingThreads;
    ro.poolNiceness = options.poolNiceness;
    s.runtime = std::make_unique<Runtime>(ro);

    std::optional<std::string> dataDir = env.dataDir;
    if (dataDir && dataDir->empty()) dataDir.reset();
    Paths paths = Paths::resolve(settings, dataDir);
    // With DIDID_DATA_DIR set the variable decides the folder: a chosen move waits for a start without it.
    const std::string moveFrom = dataDir ? "" : settings.string("workspaceRootFrom").value_or("");

    DatabaseOptions dbOptions;
    dbOptions.migration.selectedCompany = [&settings] { return settings.string("selectedCompany"); };
    try {
        s.db = AppDatabase::onDisk(paths.databaseURL(), dbOptions);
    } catch (const std::exception& e) {
        // The window still opens so the CEO sees why; the reason stays on screen.
        s.databaseError = std::string("Could not open the office database at ") + paths.databaseURL().string() +
                          ": " + e.what() + ". Nothing you do now will be kept after you quit.";
        dbOptions.migration.selectedCompany = {};
        s.db = AppDatabase::inMemory(dbOptions);
    }

    // The database names the workspaces that move; without it the move waits for a start that
    // can read it, on the old folder.
    std::optional<WorkspaceMoveResult> moved;
    std::vector<std::string> moveWarnings;
    if (!moveFrom.empty() && s.databaseError) {
        paths.workspaceRoot = moveFrom;
    } else if (!moveFrom.empty()) {
        std::optional<std::vector<std::string>> companies;
        try {
            companies = onStartThread([&] { return s.db->read([](Connection& c) { return companyFolders(c); }); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "didid: the workspaces to move could not be read: %s\n", e.what());
            paths.workspaceRoot = moveFrom;
        }
        if (companies) moved = moveChosenRoot(settings, paths, moveFrom, std::move(*companies), options);
    }
    if (moved && moved->moved) {
        moveWarnings = moved->warnings;
        try {
            onStartThread([&] {
                s.db->write([&](Connection& c) { moveStoredPaths(c, moveFrom, moved->root, moved->companies); });
            });
        } catch (const std::exception& e) {
            moveWarnings.push_back(std::string("The moved folders could not be noted: ") + e.what());
        }
        // After the paths are noted: a repository kept in a workspace's folder moved with it.
        for (auto& w : onStartThread([&] { return repairWorktrees(*s.runtime, moveFrom, moved->root, moved->companies); }))
            moveWarnings.push_back(std::move(w));
    }
    for (const auto& w : moveWarnings)
        std::fprintf(stderr, "didid: %s\n", w.c_str());

    OfficeEngine::Options eo;
    if (options.locate) eo.locate = options.locate;
    // A screenshot run drives scenes that start agent work (a candidate design, a chat
    // turn): never with an agent tool found on the machine, only one named on purpose.
    eo.pinnedAgentOnly = env.screenshotRun();
    if (options.composioEndpoints) eo.composioEndpoints = *options.composioEndpoints;
    if (options.secrets) eo.secrets = options.secrets;
    // The apps centre loads the key and shows what it found.
    eo.loadComposioAtStart = false;
    eo.agentNiceness = options.agentNiceness ? options.agentNiceness : agentNicenessFromEnvironment();
    // It loads the stored settings.
    s.engine = onStartThread([&] {
        return OfficeEngine::make(*s.runtime, s.db, paths, std::make_shared<DivozoCodeProvider>(), eo);
    });
    if (options.afterFirstFrame) s.engine->deferToolRefresh();

    std::shared_ptr<BrowserHub> hub;
    if (!options.browser && options.agentBrowsers) {
        auto browsers = std::make_shared<AgentBrowsers>(*s.runtime, paths.appSupport / "browsers", settings);
        hub = browsers->hub();
        options.browser = browsers;
    }
    if (options.mcpServer)
        s.server = std::make_shared<WiredMcpServer>(std::make_shared<MCPHost>(mcpEngineFor(s.engine, hub), defaultTools()));
    auto office = std::make_shared<EngineOffice>(*s.runtime, s.engine);
    s.office = office;
    if (!options.companion && options.companionServer)
        options.companion = std::make_shared<PhoneCompanion>(*s.runtime, s.engine, hub, settings);
    s.companion = options.companion;
    s.browser = options.browser;
    s.notifier = options.notifier;
    s.timers = options.timers ? options.timers : std::make_shared<QtTimers>();

    auto model = std::make_unique<AppModel>(std::move(s), settings, env);
    if (options.isActive) model->setIsActive(options.isActive);
    if (options.afterFirstFrame) model->holdStartForFirstFrame();
    office->attach(model.get());

    if (moved && moved->moved)
        model->notices().toast(Toast::make("Workspaces moved", "The workspaces moved to " + moved->root.string() + ".",
                                           "folder"),
                               Notices::noticeSeconds);
    else if (moved && moved->problem)
        model->notices().report(*moved->problem + " Nothing was moved.");
    for (const auto& w : moveWarnings)
        model->notices().report(w);

    bool onboard = !settings.boolean("onboarded") && !env.skipsOnboarding();
    model->setNeedsOnboarding(onboard);
    if (env.seedDemo && *env.seedDemo == "1") {
        try {
            std::optional<uint64_t> seed;
            if (env.demoSeed) seed = std::stoull(*env.demoSeed);
            // Done before the window shows the office.
            auto engine = model->engine();
            model->setSeededDemo(
                onStartThread([engine, seed] { return DemoSeed::seed(*engine, seed); }));
        } catch (const std::exception& e) {
            // Seeding is a convenience; the office works without it.
            std::fprintf(stderr, "didid: demo seed failed: %s\n", e.what());
        }
        model->setNeedsOnboarding(false);
    }
    // The window's first frame shows the selected workspace in its own theme.
    try {
        auto db = model->db();
        model->primeCompanies(onStartThread([db] { return db->read([](Connection& c) { return Q::companies(c); }); }));
    } catch (const std::exception& e) {
        // The observation started with the office reads them again.
        std::fprintf(stderr, "didid: could not read the workspaces: %s\n", e.what());
    }
    return model;
}

} // namespace didid
