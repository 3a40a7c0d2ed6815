// The office running by itself: the real engine, session layer and office service, agents
// played by the scripted stand-in of the agent tool, time moved by the test.

#include "agent/dispatch/OfficeWakeComposer.h"
#include "agent/engine/EngineFixture.h"
#include "agent/support/StandIn.h"
#include "git/GitHubRemote.h"
#include "support/BlockingChild.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// How long our asynchronous work (agent processes starting and answering) may take; only
// a slow machine or a sanitizer build comes near it.
constexpr auto kPatience = std::chrono::seconds(60);

Json answer(const std::string& text, int sleepMs = 0) {
    Json steps = Json::array();
    steps.push_back({{"init", Json::object()}});
    if (sleepMs) steps.push_back({{"sleep", sleepMs}});
    steps.push_back({{"text", text}});
    steps.push_back({{"result", {{"total_cost_usd", 0.01}, {"num_turns", 1}}}});
    return steps;
}

// A process that ended, or one that is only a zombie left for init to reap.
bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return true;
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

class EngineEndToEnd : public EngineFixture {
protected:
    EngineEndToEnd() { company("c1"); }

    // The engine with the stand-in as the agent tool; nothing started.
    void buildWithAgents() {
        engine = build(false);
        ToolPaths t(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        t.extraEnv = standIn.environment();
        engine->setToolPaths(t);
    }
    // Started, and the dispatcher's first pass after recovery is over: work that arrives
    // later waits for its own debounce.
    void startOffice() {
        await(engine->start(false));
        // Release after recovery schedules a drain shortly after: let it run on an empty
        // office, or work sent next would ride on it instead of its own debounce.
        advance(Dispatcher::afterUnpause);
        settle();
    }

    // The texts the agents were given, in order.
    std::vector<std::string> inputs() {
        std::vector<std::string> out;
        for (auto& e : standIn.log("stdin")) {
            auto line = Json::parse(e["line"].get<std::string>(), nullptr, false);
            if (line.is_object() && line.value("type", "") == "user") out.push_back(line["message"]["content"]);
        }
        return out;
    }
    std::vector<didid::Run> runsOf(const std::string& id) {
        return all<didid::Run>("SELECT * FROM run WHERE employeeId = ? ORDER BY startedAt, id", dbArgs(id));
    }
    // The dispatcher holds a wake request for the employee, or it ran already: what an
    // office change asked for has reached it, so moving time fires the debounce.
    bool asked(const std::string& id) {
        return await(engine->dispatcher()->pendingIds()).count(id) > 0 || !runsOf(id).empty();
    }
    bool runClosed(const std::string& id, size_t n) {
        auto rs = runsOf(id);
        if (rs.size() < n) return false;
        for (auto& r : rs)
            if (!r.endedAt) return false;
        return true;
    }

    StandIn standIn;

    void git(const fs::path& in, std::vector<std::string> args) {
        std::string cmd = "cd '" + in.string() + "' && GIT_CONFIG_GLOBAL=/dev/null git";
        for (auto& a : args) cmd += " '" + a + "'";
        ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // The prepared worktree's path.
    std::string startTask() {
        employee("dev", "c1", "Dev");
        auto repoDir = dir / "src" / "app";
        fs::create_directories(repoDir);
        git(repoDir, {"init", "-q", "-b", "main"});
        writeFile(repoDir / "README.md", "app\n");
        git(repoDir, {"-c", "user.name=T", "-c", "user.email=t@e", "add", "README.md"});
        git(repoDir, {"-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "-m", "first"});
        git(dir.path(), {"init", "-q", "--bare", "-b", "main", (dir / "origin.git").string()});
        git(repoDir, {"remote", "add", "origin", (dir / "origin.git").string()});
        git(repoDir, {"push", "-q", "-u", "origin", "main"});
        auto r = Repo::make("r1", "c1", "app", repoDir.string(), "main", githubRemote);
        db->write([&](Connection& c) { c.insert(r); });
        task("t1", "c1", "ACME-1", "Add a changelog", TaskStatus::todo, "dev", [](WorkTask& t) { t.repoId = "r1"; });

        standIn.setScenario({{"turn", answer("On it.")}});
        buildWithAgents();
        auto tools = *engine->toolPaths();
        tools.git = "/usr/bin/git";
        fs::create_directories(ghDir);
        tools.gh = scriptedGh();
        tools.extraEnv["GH_STUB_DIR"] = ghDir.string();
        tools.extraEnv["GIT_CONFIG_GLOBAL"] = "/dev/null";
        for (auto& [k, v] : githubRemoteAt(dir / "origin.git")) tools.extraEnv[k] = v;
        tools.extraEnv["GIT_AUTHOR_NAME"] = tools.extraEnv["GIT_COMMITTER_NAME"] = "Dev";
        tools.extraEnv["GIT_AUTHOR_EMAIL"] = tools.extraEnv["GIT_COMMITTER_EMAIL"] = "dev@example.com";
        engine->setToolPaths(tools);
        startOffice();

        // The CEO starts the task: the office tells the engine, which prepares the worktree.
        TaskUpdate start;
        start.status = TaskStatus::inProgress;
        start.company = "c1";
        engine->service()->updateTask(Caller::human(), "t1", start);
        EXPECT_TRUE(eventually([&] { return get<WorkTask>("t1")->worktreePath.has_value(); }, kPatience));
        EXPECT_TRUE(eventually([&] {
            return !all<Message>("SELECT * FROM message WHERE subject = 'Workspace ready for ACME-1'").empty();
        }, kPatience));
        auto t = get<WorkTask>("t1");
        return t && t->worktreePath ? *t->worktreePath : std::string();
    }

    fs::path ghDir = dir / "gh";
};

} // namespace

TEST_F(EngineEndToEnd, AMessageWakesItsRecipientWithTheExactWakeBlock) {
    employee("boss", "c1", "Mara", "Head of Product");
    employee("ivo", "c1", "Ivo", "Engineer", "boss");
    standIn.setScenario({{"turn", answer("Reviewing.")}});
    buildWithAgents();
    startOffice();
    OutgoingMessage out;
    out.from = Caller::employee("ivo");
    out.to = "manager";
    out.act = SpeechAct::request;
    out.subject = "Draft";
    out.body = "Please review the draft.";
    auto sent = engine->service()->sendMessage(out);
    Timestamp wokenAt = sched->now() + 1500ms;
    advance(1499ms);
    EXPECT_TRUE(inputs().empty());
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return runClosed("boss", 1); }, kPatience));
    auto texts = inputs();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "<didid-wake time=\"" + OfficeWakeComposer::timeText(wokenAt) +
                            "\">\n"
                            "## New messages (1)\n"
                            "[msg " + sent.id + "] REQUEST from Ivo (Engineer, your report, id ivo) · needs reply "
                            "(in_reply_to: " + sent.id + ")\n"
                            "Subject: Draft\n"
                            "Please review the draft.\n\n"
                            "## Your team\n"
                            "- Ivo [ivo] Engineer — Idle · 0 open\n\n"
                            "</didid-wake>\n"
                            "Handle what's above (reply to each request or query), then end your turn.");
    auto run = runsOf("boss").at(0);
    EXPECT_EQ(run.trigger, RunTrigger::message);
    EXPECT_EQ(run.outcome, std::optional(RunOutcome::success));
    EXPECT_EQ(run.wakeText, texts[0]);
    auto m = get<Message>(sent.id);
    EXPECT_EQ(m->deliveredRunId, std::optional(run.id));
    // The agent runs in its working folder.
    EXPECT_EQ(standIn.start()["cwd"], paths.personWorkspace("c1", "boss").string());
}

// Agents write every repository: one whose settings, or whose worktree entry's gitdir, is
// a pipe nobody writes holds neither the start nor the agents of another workspace, and
// each prune ends at the time limit with a notice naming its repository.
TEST_F(EngineEndToEnd, ARepositoryGitCannotReadHoldsNeitherTheStartNorAnotherWorkspace) {
    struct Case {
        const char* name;
        std::string file; // below the repository, made a pipe
    };
    // The worktree entry is named after the worktree's folder.
    const std::vector<Case> cases = {{"settings", ".git/config"}, {"entry", ".git/worktrees/entry/gitdir"}};
    for (const auto& c : cases) {
        auto repoDir = dir / "src" / c.name;
        fs::create_directories(repoDir);
        git(repoDir, {"init", "-q", "-b", "main"});
        writeFile(repoDir / "README.md", "app\n");
        git(repoDir, {"-c", "user.name=T", "-c", "user.email=t@e", "add", "README.md"});
        git(repoDir, {"-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "-m", "first"});
        git(repoDir, {"worktree", "add", "-q", "-b", "side", (dir / "side" / c.name).string()});
        fs::remove(repoDir / c.file);
        ASSERT_EQ(::mkfifo((repoDir / c.file).c_str(), 0644), 0);
        auto r = Repo::make(std::string("r-") + c.name, "c1", c.name, repoDir.string(), "main", std::nullopt);
        db->write([&](Connection& db) { db.insert(r); });
    }
    company("c2");
    employee("boss", "c2", "Mara", "Head of Product");
    employee("ivo", "c2", "Ivo", "Engineer", "boss");
    standIn.setScenario({{"turn", answer("Reviewing.")}});
    gitTimeLimit = std::chrono::milliseconds(7000);
    buildWithAgents();
    auto tools = *engine->toolPaths();
    tools.git = "/usr/bin/git";
    tools.extraEnv["GIT_CONFIG_GLOBAL"] = "/dev/null";
    engine->setToolPaths(tools);

    // Ready while both prunes wait on their pipes.
    auto started = asio::co_spawn(rt.executor(), engine->start(false), asio::use_future);
    ASSERT_TRUE(eventually([&] { return started.wait_for(0s) == std::future_status::ready; }, kPatience));
    started.get();
    advance(Dispatcher::afterUnpause);
    settle();

    OutgoingMessage out;
    out.from = Caller::employee("ivo");
    out.to = "manager";
    out.act = SpeechAct::request;
    out.subject = "Draft";
    out.body = "Please review the draft.";
    engine->service()->sendMessage(out);
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return runClosed("boss", 1); }, kPatience));
    EXPECT_EQ(runsOf("boss").at(0).outcome, std::optional(RunOutcome::success));

    auto notices = [&] {
        return all<AppNotification>("SELECT * FROM notification WHERE title = 'A repository couldn''t be read' ORDER BY body");
    };
    // Time moves until each prune's limit has passed (the prunes started when the office did).
    ASSERT_TRUE(eventually([&] {
        advance(*gitTimeLimit);
        return notices().size() == cases.size();
    }, kPatience));
    auto told = notices();
    const std::string entry = (dir / "src" / "entry").string(), settings = (dir / "src" / "settings").string();
    EXPECT_EQ(told[0].body, "Didid couldn't read the repository entry (" + entry + "): git worktree prune did not answer within 7 s, so " + entry + " could not be read.");
    EXPECT_EQ(told[1].body, "Didid couldn't read the repository settings (" + settings + "): git config did not answer within 7 s, so " + settings + " could not be read.");
    for (const auto& n : told) EXPECT_EQ(n.companyId, "c1");
}

TEST_F(EngineEndToEnd, TheConcurrencyLimitHolds) {
    for (auto id : {"a", "b", "c", "d"}) {
        employee(id, "c1", std::string("Person ") + id);
        message({.to = id, .fromId = "x", .subject = "Job", .body = std::string("Job for ") + id});
    }
    standIn.setScenario({{"turn", answer("Working.", 1500)}});
    buildWithAgents();
    engine->updateSettings([](RuntimeSettings& s) { s.maxConcurrentAgents = 2; });
    startOffice();
    // The first sweep finds all four; the drain after it starts two.
    ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= 1; }, kPatience));
    advance(100ms);
    ASSERT_TRUE(eventually([&] { return stats().drains >= 1 && inputs().size() == 2; }, kPatience));
    auto queued = all<Employee>("SELECT * FROM employee WHERE status = 'queued' ORDER BY id");
    EXPECT_EQ(queued.size(), 2u);
    // (A turn may already have ended on a slow machine.)
    EXPECT_LE(await(engine->dispatcher()->runningIds()).size(), 2u);
    ASSERT_TRUE(eventually([&] { return stats().wakesFinished == 2; }, kPatience));
    EXPECT_EQ(inputs().size(), 2u);
    // 0.3 s after the wakes ended the other two start.
    advance(300ms);
    ASSERT_TRUE(eventually([&] { return stats().wakesFinished == 4; }, kPatience));
    EXPECT_EQ(inputs().size(), 4u);
    for (auto id : {"a", "b", "c", "d"}) {
        EXPECT_EQ(runsOf(id).size(), 1u) << id;
        EXPECT_EQ(get<Employee>(id)->status, EmployeeStatus::idle) << id;
    }
    // Never more than two turns at once: each run of the second pair began after the
    // first pair's had ended.
    std::vector<didid::Run> all4;
    for (auto id : {"a", "b", "c", "d"}) all4.push_back(runsOf(id).at(0));
    std::sort(all4.begin(), all4.end(), [](auto& x, auto& y) { return x.startedAt < y.startedAt; });
    EXPECT_LE(std::max(*all4[0].endedAt, *all4[1].endedAt), std::min(all4[2].startedAt, all4[3].startedAt));
}

TEST_F(EngineEndToEnd, AStalledTaskIsNudgedOnce) {
    employee("w", "c1", "Wen");
    Timestamp now = sched->now();
    task("t1", "c1", "ACME-1", "Write the docs", TaskStatus::inProgress, "w",
         [&](WorkTask& t) { t.updatedAt = now - 9min; });
    standIn.setScenario({{"turn", answer("Picking it up.")}});
    buildWithAgents();
    startOffice();
    ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= 1; }, kPatience));
    advance(100ms);
    ASSERT_TRUE(eventually([&] { return runClosed("w", 1); }, kPatience));
    auto texts = inputs();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("] REQUEST from Didid (office system) · re ACME-1 · needs reply"), std::string::npos);
    EXPECT_NE(texts[0].find("Subject: Pick up ACME-1\nACME-1 \"Write the docs\" is still in progress"),
              std::string::npos);
    EXPECT_EQ(runsOf("w").at(0).trigger, RunTrigger::resume);
    for (int i = 0; i < 3; ++i) {
        advance(20s);
        ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= uint64_t(2 + i); }, kPatience));
    }
    advance(1s);
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE subject = 'Pick up ACME-1'").size(), 1u);
    EXPECT_EQ(inputs().size(), 1u);
}

TEST_F(EngineEndToEnd, RoutinesFireAndMissedOnesFollowTheirCatchUpPolicy) {
    for (auto id : {"now", "skip", "once"}) employee(id, "c1", std::string("R ") + id);
    Timestamp now = sched->now();
    auto routine = [&](const std::string& who, Timestamp due, CatchUpPolicy policy) {
        Routine::Init init;
        init.id = "r-" + who;
        init.companyId = "c1";
        init.employeeId = who;
        init.name = "Standup";
        init.cron = "0 9 * * 1-5";
        init.timezone = "UTC";
        init.promptTemplate = "Post your standup.";
        init.nextRunAt = due;
        auto r = Routine::make(init);
        r.catchUp = policy;
        db->write([&](Connection& c) { c.insert(r); });
    };
    routine("now", now - 10s, CatchUpPolicy::skip);
    routine("skip", now - 2h, CatchUpPolicy::skip);
    routine("once", now - 2h, CatchUpPolicy::once);
    standIn.setScenario({{"turn", answer("Standup posted.")}});
    buildWithAgents();
    startOffice();
    ASSERT_TRUE(eventually([&] { return get<Routine>("r-once")->lastRunAt.has_value(); }, kPatience));
    ASSERT_TRUE(eventually([&] { return asked("now") && asked("once"); }, kPatience));
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return runClosed("now", 1) && runClosed("once", 1); }, kPatience));
    EXPECT_TRUE(runsOf("skip").empty());
    EXPECT_EQ(get<Routine>("r-skip")->lastStatus, std::optional<std::string>("skipped (missed)"));
    auto once = runsOf("once").at(0);
    EXPECT_EQ(once.trigger, RunTrigger::schedule);
    EXPECT_NE(once.wakeText.find("Subject: Routine: Standup\nPost your standup.\n\n(This routine was due while the "
                                 "office was closed.)\n\n"),
              std::string::npos);
    auto onTime = runsOf("now").at(0);
    EXPECT_NE(onTime.wakeText.find("Subject: Routine: Standup\nPost your standup.\n\n"), std::string::npos);
    EXPECT_EQ(onTime.wakeText.find("closed"), std::string::npos);
}

// A coding task gets its worktree, its assignee is woken there, and its pull request opens
// against a local bare origin through the scripted gh.
TEST_F(EngineEndToEnd, ARepositoryTaskGetsItsWorktreeAndPullRequest) {
    std::string path = startTask();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(eventually([&] { return asked("dev"); }, kPatience));
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return runClosed("dev", 1); }, kPatience));
    EXPECT_NE(inputs().at(0).find("Your isolated git worktree for ACME-1 is ready at " + path), std::string::npos);
    // The turn about the task runs in its worktree.
    EXPECT_EQ(standIn.start()["cwd"], path);

    writeFile(fs::path(path) / "CHANGELOG.md", "# Changes\n");
    auto url = await(engine->openPullRequest("t1", "Add a changelog", "First entry.", false));
    EXPECT_EQ(url, "https://github.com/example/repo/pull/7");
    EXPECT_EQ(get<WorkTask>("t1")->prURL, std::optional(url));
    EXPECT_EQ(readFile(ghDir / "stdin"), "First entry.");
    git(dir / "origin.git", {"rev-parse", "--verify", "-q", "refs/heads/didid/acme-1-add-a-changelog"});
}

// The worktree deleted between turns: the next turn about the task runs in a checkout of
// its branch again, never in an empty folder standing in for it.
TEST_F(EngineEndToEnd, ADeletedWorktreeIsCheckedOutAgainBeforeTheNextTurn) {
    std::string path = startTask();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(eventually([&] { return asked("dev"); }, kPatience));
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return runClosed("dev", 1); }, kPatience));
    writeFile(fs::path(path) / "CHANGELOG.md", "# Changes\n");
    git(path, {"add", "CHANGELOG.md"});
    git(path, {"-c", "user.name=T", "-c", "user.email=t@e", "commit", "-q", "-m", "changelog"});

    fs::remove_all(path);
    OutgoingMessage out;
    out.from = Caller::human();
    out.to = "dev";
    out.act = SpeechAct::request;
    out.subject = "More";
    out.body = "Add a second entry.";
    out.taskRef = "t1";
    out.company = "c1";
    engine->service()->sendMessage(out);
    ASSERT_TRUE(eventually([&] {
        settle();
        sched->advance(1500ms);
        return runClosed("dev", 2) && inputs().size() >= 2;
    }, kPatience));
    EXPECT_NE(inputs().back().find("Add a second entry."), std::string::npos);
    // The turn's agent started in the task's checkout, on its branch, with its commit.
    EXPECT_EQ(standIn.log("start").back()["cwd"], path);
    EXPECT_EQ(trimmed(readFile(fs::path(path) / "CHANGELOG.md")), "# Changes");
    git(path, {"rev-parse", "--verify", "-q", "refs/heads/didid/acme-1-add-a-changelog"});
    auto acts = all<TaskActivity>("SELECT * FROM task_activity WHERE taskId = 't1' ORDER BY ts, rowid");
    ASSERT_FALSE(acts.empty());
    EXPECT_EQ(acts.back().bodyMD,
              "The worktree `" + path + "` was gone; checked out branch `didid/acme-1-add-a-changelog` there again");
}

// ---- kill -9 of the app mid-turn, then a restart

namespace {

constexpr const char* kCrashDir = "DIDID_ENGINE_CRASH_DIR";

} // namespace

// The app that gets killed: runs only when the test below starts this program for it.
TEST(EngineCrashChild, RunsUntilKilled) {
    const char* where = std::getenv(kCrashDir);
    if (!where) GTEST_SKIP() << "started by EngineEndToEnd.KilledMidTurnTheOfficeRecoversAtRestart";
    fs::path dir(where);
    auto db = AppDatabase::onDisk(dir / "didid.sqlite");
    auto sched = std::make_shared<ManualScheduler>(systemClock().now());
    Runtime rt({.ioThreads = 2, .blockingThreads = 2, .scheduler = sched});
    OfficeEngine::Options options;
    options.vault = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
    options.secrets = std::make_shared<MemorySecretStore>();
    auto engine = OfficeEngine::make(rt, db, Paths(dir / "support", dir / "Didid"),
                                     std::make_shared<DivozoCodeProvider>(), options);
    ToolPaths t("/usr/bin:/bin", StandIn::path());
    t.extraEnv = {{"DIVOZO_SCENARIO", (dir / "scenario.json").string()}, {"DIVOZO_LOG", (dir / "log.jsonl").string()}};
    engine->setToolPaths(t);
    sync(rt.executor(), engine->start(false));
    OutgoingMessage out;
    out.from = Caller::employee("ivo");
    out.to = "manager";
    out.act = SpeechAct::request;
    out.subject = "Draft";
    out.body = "Please review the draft.";
    engine->service()->sendMessage(out);
    sync(rt.executor(), engine->dispatcher()->settle());
    sched->advance(1500ms);
    // Told once the agent has its turn; then this process waits to be killed.
    bool inTurn = test::untilFolderShows(
        dir,
        [&] {
            std::ifstream log(dir / "log.jsonl");
            std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            return all.find("\"event\":\"stdin\"") != std::string::npos;
        },
        kPatience);
    ASSERT_TRUE(inTurn) << "the agent never had its turn";
    writeFile(dir / "turn-started", "");
    for (;;) ::pause();
}

TEST_F(EngineEndToEnd, KilledMidTurnTheOfficeRecoversAtRestart) {
    employee("boss", "c1", "Mara", "Head of Product");
    employee("ivo", "c1", "Ivo", "Engineer", "boss");
    // The first agent stays in its turn, and stays alive after its app is gone until the
    // restart stops it: it outlives the test's patience, and it writes nothing, since its
    // first write after the app's death would end it by SIGPIPE.
    writeFile(dir / "scenario.json",
              Json{{"turn", Json::array({Json{{"sleep", 60000}}})}, {"eof", {{"lingerMs", 180000}}}}.dump());
    auto app = test::BlockingChild::spawn({"/proc/self/exe",
                                    {"--gtest_filter=EngineCrashChild.RunsUntilKilled"},
                                    [&] {
                                        auto env = processEnvironment();
                                        env[kCrashDir] = dir.path().string();
                                        // The child runs its one test whichever shard runs this one.
                                        env.erase("GTEST_TOTAL_SHARDS");
                                        env.erase("GTEST_SHARD_INDEX");
                                        return env;
                                    }(),
                                    dir.path().string()});
    if (!eventually([&] { return fs::exists(dir / "turn-started") || !app->isRunning(); }, kPatience) ||
        !fs::exists(dir / "turn-started")) {
        app->signalGroup(SIGKILL);
        app->waitForExit(5s);
        std::string out;
        out = app->drainStdout();
        FAIL() << "the app never reached its turn:\n" << out;
    }
    ::kill(app->pid(), SIGKILL);
    app->waitForExit(10s);

    auto open = all<didid::Run>("SELECT * FROM run WHERE endedAt IS NULL");
    ASSERT_EQ(open.size(), 1u);
    ASSERT_TRUE(open[0].pgid);
    int leftover = *open[0].pgid;
    EXPECT_FALSE(gone(leftover));
    EXPECT_EQ(get<Employee>("boss")->status, EmployeeStatus::working);

    // Restart: a new engine over the same database, its clock past the killed app's (whose
    // clock ran ahead of real time by the debounce it was moved through).
    sched->advance(std::chrono::duration_cast<std::chrono::milliseconds>(systemClock().now() - sched->now()) + 1min);
    standIn.setScenario({{"turn", answer("Back at it.")}});
    buildWithAgents();
    startOffice();
    for (auto& e : rt.errors().recent()) ADD_FAILURE() << e.where << ": " << e.message;
    auto crashed = get<didid::Run>(open[0].id);
    EXPECT_EQ(crashed->outcome, std::optional(RunOutcome::crashed));
    EXPECT_EQ(crashed->error, std::optional<std::string>("The app quit or crashed during this turn."));
    EXPECT_TRUE(eventually([&] { return gone(leftover); }, kPatience));
    ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= 1; }, kPatience));
    advance(100ms);
    ASSERT_TRUE(eventually([&] { return runClosed("boss", 2); }, kPatience));
    auto resumed = runsOf("boss").back();
    EXPECT_EQ(resumed.outcome, std::optional(RunOutcome::success));
    EXPECT_NE(resumed.wakeText.find("Subject: Resume after restart\nThe office restarted while you were working. "
                                    "Check your open tasks and continue where you left off.\n\n"),
              std::string::npos);
    EXPECT_EQ(inputs().size(), 1u);
}
