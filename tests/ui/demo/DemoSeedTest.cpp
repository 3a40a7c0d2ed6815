// The demo workspace on an empty database: what it holds, its relations, that it is
// written once, and that a seed number makes it reproducible.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/model/Cost.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "core/query/QOrg.h"
#include "ui/demo/DemoSeed.h"

#include "agent/dispatch/Dispatcher.h"
#include "agent/engine/EngineFixture.h"
#include "agent/support/StandIn.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

#include <thread>

namespace didid::test {
namespace {

StartEnvironment seeded(std::optional<std::string> value = std::string("1"),
                        std::optional<std::string> number = std::nullopt) {
    StartEnvironment env;
    env.seedDemo = std::move(value);
    env.demoSeed = std::move(number);
    return env;
}

std::vector<double> costs(ModelHarness& m) {
    return m.read([](Connection& c) {
        std::vector<double> out;
        for (const auto& e : c.fetchAll<CostEntry>("SELECT * FROM cost_ledger ORDER BY rowid"))
            out.push_back(e.costUSD);
        return out;
    });
}

TEST(DemoSeedTest, SeedsOneLivedInWorkspaceAndTwoSideOnes) {
    auto before = systemClock().now();
    ModelHarness h({.env = seeded()});
    EXPECT_FALSE(h->needsOnboarding());
    auto companies = h.read([](Connection& c) { return Q::companies(c); });
    ASSERT_EQ(companies.size(), 3u);
    const auto& demo = companies[0];
    EXPECT_EQ(demo.taskPrefix, "KQ");
    EXPECT_EQ(companies[1].name, "Side Quest");
    EXPECT_EQ(companies[2].name, "Consulting");

    auto snap = h.read([&](Connection& c) { return CompanySnapshot::fetch(c, demo.id, systemClock().now()); });
    EXPECT_EQ(snap.employees.size(), 8u);
    EXPECT_EQ(snap.projects.size(), 3u);
    EXPECT_EQ(snap.departments.size(), 2u);
    // The daily brief that creating a workspace sets up, and the three of the demo.
    EXPECT_EQ(snap.routines.size(), 4u);
    EXPECT_EQ(snap.updates.size(), 2u);

    std::map<TaskStatus, std::vector<std::string>> board;
    for (const auto& t : snap.tasks)
        board[t.status].push_back(t.title);
    EXPECT_EQ(board[TaskStatus::backlog].size(), 1u);
    EXPECT_EQ(board[TaskStatus::todo], (std::vector<std::string>{"Add crash reporting", "Waitlist email sequence"}));
    EXPECT_EQ(board[TaskStatus::inProgress].size(), 3u);
    EXPECT_EQ(board[TaskStatus::inReview].size(), 1u);
    EXPECT_EQ(board[TaskStatus::blocked].size(), 1u);
    EXPECT_EQ(board[TaskStatus::done].size(), 2u);
    auto after = systemClock().now();
    for (const auto& t : snap.tasks) {
        ASSERT_TRUE(t.assigneeId) << t.title;
        EXPECT_TRUE(snap.employee(t.assigneeId)) << t.title;
        if (t.status == TaskStatus::inProgress) {
            ASSERT_TRUE(t.startedAt);
            EXPECT_GE(*t.startedAt, before - std::chrono::seconds(1800));
            EXPECT_LE(*t.startedAt, after - std::chrono::seconds(1800));
        }
        if (t.status == TaskStatus::done) {
            ASSERT_TRUE(t.completedAt);
            EXPECT_LE(*t.completedAt, after - std::chrono::seconds(600));
            EXPECT_GE(*t.completedAt, before - std::chrono::seconds(30000));
        }
        if (t.title == std::string("Fix login race on slow networks")) {
            const WorkTask* parent = snap.task(t.parentTaskId);
            ASSERT_TRUE(parent);
            EXPECT_EQ(parent->title, "Launch public beta");
        }
    }

    // Open inbox: the push approval, question, report for the CEO, and the hire request;
    // the permission no process waits for is written expired and told, as a start would
    // leave it.
    std::multiset<InboxKind> kinds;
    for (const auto& i : snap.openInbox)
        kinds.insert(i.kind);
    EXPECT_EQ(kinds, (std::multiset<InboxKind>{InboxKind::approval, InboxKind::question, InboxKind::report,
                                               InboxKind::hireRequest}));
    auto permissions = h.read([](Connection& c) {
        return c.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE kind = 'permission'");
    });
    ASSERT_EQ(permissions.size(), 1u);
    EXPECT_EQ(permissions[0].status, InboxStatus::expired);
    EXPECT_TRUE(permissions[0].responseDelivered);

    auto ledger = h.read([](Connection& c) { return c.fetchAll<CostEntry>("SELECT * FROM cost_ledger"); });
    EXPECT_LE(ledger.size(), 112u);
    EXPECT_GT(ledger.size(), 40u);
    auto manager = std::find_if(snap.employees.begin(), snap.employees.end(),
                                [](const Employee& e) { return e.title == "Engineering Manager"; });
    ASSERT_NE(manager, snap.employees.end());
    for (const auto& e : ledger) {
        EXPECT_LE(e.costUSD, e.employeeId == manager->id ? 1.6 : 0.9);
        EXPECT_GE(e.costUSD, 0.05);
        EXPECT_EQ(e.tokensIn, 2000);
        EXPECT_EQ(e.cacheRead, 40000);
        EXPECT_EQ(e.model, std::optional<std::string>("divozo-sonnet-5-5"));
        EXPECT_GE(e.ts, before - std::chrono::hours(24 * 14));
    }

    // Side workspaces hold only what creating them gives.
    for (size_t i = 1; i < 3; ++i) {
        auto side = h.read([&](Connection& c) { return CompanySnapshot::fetch(c, companies[i].id, systemClock().now()); });
        EXPECT_EQ(side.employees.size(), 1u);
        ASSERT_EQ(side.projects.size(), 1u);
        EXPECT_EQ(side.projects[0].name, "General");
    }
}

TEST(DemoSeedTest, AnOfficeWithAnyWorkspaceIsLeftAlone) {
    ModelHarness h({.env = seeded()});
    auto count = h.read([](Connection& c) { return Q::companyCount(c); });
    auto tasks = h.read([](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM task"); });
    // The start seeded the empty office; a second seed finds a workspace and says so.
    EXPECT_TRUE(h->seededDemo());
    EXPECT_FALSE(onPool(h->runtime(), [&] { return DemoSeed::seed(*h->engine(), 7); }));
    EXPECT_EQ(h.read([](Connection& c) { return Q::companyCount(c); }), count);
    EXPECT_EQ(h.read([](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM task"); }), tasks);
}

TEST(DemoSeedTest, OnlyTheValueOneSeeds) {
    for (auto value : {"true", "01", "yes"}) {
        ModelHarness h({.env = seeded(std::string(value))});
        EXPECT_EQ(h.read([](Connection& c) { return Q::companyCount(c); }), 0) << value;
        EXPECT_FALSE(h->seededDemo()) << value;
    }
}

TEST(DemoSeedTest, ASeedNumberMakesTheDemoReproducible) {
    ModelHarness a({.env = seeded("1", "42")});
    ModelHarness b({.env = seeded("1", "42")});
    ModelHarness c({.env = seeded("1", "43")});
    EXPECT_EQ(costs(a), costs(b));
    EXPECT_NE(costs(a), costs(c));
}

} // namespace
} // namespace didid::test

using namespace std::chrono_literals;

namespace didid::test {
namespace {

TEST(DemoSeedTest, WritesTheScriptedConversationsAndDocuments) {
    ModelHarness h({.env = seeded("1", "5")});
    auto runs = h.read([](Connection& c) { return c.fetchAll<didid::Run>("SELECT * FROM run ORDER BY startedAt"); });
    ASSERT_EQ(runs.size(), 8u);
    std::map<std::string, std::vector<RunEvent>> events;
    h.read([&](Connection& c) {
        for (const auto& e : c.fetchAll<RunEvent>("SELECT * FROM run_event ORDER BY runId, seq"))
            events[e.runId].push_back(e);
    });
    std::vector<size_t> sizes;
    int errors = 0;
    for (const auto& r : runs) {
        const auto& list = events[r.id];
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].seq, static_cast<int64_t>(i + 1));
            if (list[i].isError) ++errors;
        }
        sizes.push_back(list.size());
        EXPECT_EQ(r.outcome, std::optional<RunOutcome>(RunOutcome::success));
    }
    // By start time: A (23 h), B (3 h), D (70 min), F (50 min), C (25 min), E (15 min), H (12 min), G (8 min).
    EXPECT_EQ(sizes, (std::vector<size_t>{12, 11, 22, 21, 7, 3, 5, 7}));
    EXPECT_EQ(errors, 1);

    auto chats = h.read([](Connection& c) {
        return c.fetchAll<SessionRecord>("SELECT * FROM agent_session WHERE title = 'Pricing thoughts'");
    });
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].scope, SessionScope::chat);

    auto company = h.read([](Connection& c) { return Q::companies(c).front(); });
    auto docs = h->engine()->paths().workspaceRoot / company.slug / "docs";
    for (auto name : {"Public beta brief.md", "Launch checklist.md", "Signups by week.csv", "Brand guidelines.pdf",
                      "Research/Competitor pricing.md", "Research/ICP interviews.md"})
        EXPECT_TRUE(std::filesystem::exists(docs / name)) << name;
    auto age = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(docs / "Research");
    EXPECT_GT(age, std::chrono::hours(71));
    EXPECT_LT(age, std::chrono::hours(73));
}

// The first start of a fresh demo with an agent tool at hand wakes nobody: each wake
// would be a paid turn nobody asked for.
TEST(DemoSeedTest, TheFirstStartWakesNobody) {
    StandIn standIn;
    ToolPaths tools("/usr/bin:/bin", StandIn::path());
    tools.extraEnv = standIn.environment();
    ModelHarness h({.tools = tools, .env = seeded("1", "4")});
    auto runsBefore = h.read([](Connection& c) { return c.fetchAll<didid::Run>("SELECT * FROM run").size(); });
    h.start();
    ASSERT_TRUE(h->ready());
    auto dispatcher = h->engine()->dispatcher();
    // The start's sweep, and the drain after it.
    ASSERT_TRUE(waitUntil([&] {
        auto s = await(h->runtime(), dispatcher->stats());
        return s.sweeps >= 1 && s.drains >= 1;
    }));
    // Past the debounce of anything woken at start.
    waitUntil([] { return false; }, Dispatcher::defaultDebounce + std::chrono::milliseconds(500));
    await(h->runtime(), dispatcher->settle());
    EXPECT_EQ(await(h->runtime(), dispatcher->pendingIds()), std::set<std::string>{});
    EXPECT_EQ(await(h->runtime(), dispatcher->runningIds()), std::set<std::string>{});
    EXPECT_TRUE(standIn.log("start").empty());
    auto runsAfter = h.read([](Connection& c) { return c.fetchAll<didid::Run>("SELECT * FROM run").size(); });
    EXPECT_EQ(runsAfter, runsBefore);
}

// The seed on an engine whose time moves only when told, with sessions that record wakes.
class DemoSeedEngineTest : public EngineFixture {
protected:
    void seededOfficeRunsWithoutNudges();
};

// Once the stall interval has passed, and again after the nudge interval, no seeded task
// in progress counts as stalled: a nudge would be a paid turn nobody asked for. Routines
// fire on their own schedule and are the only wakes allowed.
TEST_F(DemoSeedEngineTest, NoSeededTaskIsNudgedAsStalled) {
    // The office's own thread work, never the window's: other tests of this program may
    // have made this thread the GUI's.
    offGuiThread([&] { seededOfficeRunsWithoutNudges(); });
}

void DemoSeedEngineTest::seededOfficeRunsWithoutNudges() {
    engine = build();
    DemoSeed::seed(*engine, 4);
    auto inProgress = all<WorkTask>("SELECT * FROM task WHERE status = 'inProgress'");
    ASSERT_EQ(inProgress.size(), 3u);
    await(engine->start(false));
    auto stall = std::chrono::minutes(engine->settings().stallMinutes);
    // A sweep every 20 s; each step waits for its sweep, whose end schedules the next (a
    // timer armed: the clock's change to look after).
    auto sweeps = stats().sweeps;
    for (auto passed = std::chrono::milliseconds(0); passed < stall + Dispatcher::nudgeInterval + 1min;
         passed += 20s) {
        advance(20s);
        ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps > sweeps; }, 30s))
            << "no sweep after " << passed.count() << " ms";
        sweeps = stats().sweeps;
    }
    settle();
    EXPECT_TRUE(all<Message>("SELECT * FROM message WHERE subject LIKE 'Pick up %'").empty());
    std::set<std::string> routineWoken;
    for (const auto& m : all<Message>("SELECT * FROM message WHERE subject LIKE 'Routine: %'"))
        if (m.toId) routineWoken.insert(*m.toId);
    for (const auto& id : fake->wakes()) EXPECT_TRUE(routineWoken.contains(id)) << id;
}

} // namespace
} // namespace didid::test

#include "ui/services/AppsCenter.h"
#include "ui/demo/DemoScenes.h"

#include <QProcess>

namespace didid::test {
namespace {

class DemoScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 8; }));
    }
    std::string git(const std::filesystem::path& in, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(in.string()));
        p.start("git", args);
        p.waitForFinished();
        return p.readAllStandardOutput().toStdString();
    }
    ModelHarness h{{.agentToolFound = true, .env = seeded("1", "9")}};
};

TEST_F(DemoScenesTest, AppsAreConnectedAndGrantedByPosition) {
    ASSERT_TRUE(h->pages().apps().catalog().empty());
    for (int twice = 0; twice < 2; ++twice) {
        bool done = false;
        DemoScenes::seedApps(h.model(), [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    auto service = h->engine()->service();
    auto& rt = h->runtime();
    EXPECT_EQ(onPool(rt, [&] { return service->appConnections(h->snap().company->id).size(); }), 4u);
    const auto& people = h->snap().employees;
    for (size_t i = 0; i < people.size(); ++i) {
        auto granted = onPool(rt, [&] { return service->grantedApps(people[i].id); });
        EXPECT_EQ(granted.count("gmail"), i < 3 ? 1u : 0u) << i;
        EXPECT_EQ(granted.count("notion"), i < 5 ? 1u : 0u) << i;
        EXPECT_EQ(granted.count("googlecalendar"), people[i].id == *h->snap().company->chiefOfStaffId ? 1u : 0u);
        EXPECT_EQ(granted.count("slack"), 0u);
    }
    // The page's catalogue is the built-in demo list, with no service behind it.
    EXPECT_FALSE(h->pages().apps().catalog().empty());
}

// Without a workspace only the catalogue is filled.
TEST(DemoScenesAloneTest, AppsWithoutAWorkspaceFillOnlyTheCatalogue) {
    ModelHarness empty;
    empty.start();
    ASSERT_FALSE(empty->snap().company);
    bool done = false;
    DemoScenes::seedApps(empty.model(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(empty->pages().apps().catalog().empty());
    EXPECT_EQ(empty.read([](Connection& c) { return *c.scalar<int64_t>("SELECT COUNT(*) FROM app_connection"); }), 0);
}

TEST_F(DemoScenesTest, TheEngineersChatOpensAndTheTabIsAskedForEvenWhenShown) {
    int requests = 0;
    QObject::connect(&h->navigation(), &Navigation::employeeTabRequestChanged, [&] { ++requests; });
    DemoScenes::openEngineerChat(h.model());
    ASSERT_EQ(h->navigation().route().kind, Route::Kind::employee);
    EXPECT_EQ(h->snap().employee(h->navigation().route().id)->name, DemoScenes::seniorEngineer);
    auto back = h->navigation().history().back().size();
    DemoScenes::openEngineerChat(h.model());
    EXPECT_EQ(h->navigation().history().back().size(), back);
    EXPECT_EQ(h->navigation().employeeTabRequest(), std::optional<std::string>("Chat"));
    EXPECT_EQ(requests, 2);
}

TEST_F(DemoScenesTest, GitBuildsARepositoryWithARemoteChangesAndATaskWorktree) {
    bool done = false;
    DemoScenes::seedGit(h.model(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
    auto repo = h.dir().path() / "data" / "kestrel-app";
    EXPECT_EQ(git(repo, {"log", "--format=%s", "main"}),
              "Onboarding skeleton\nAdd budgets\nAdd login\nStart the app\n");
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), " M Sources/App/Budget.swift\n?? docs/\n");
    EXPECT_NE(git(repo, {"remote", "get-url", "origin"}).find("kestrel-remote.git"), std::string::npos);
    auto task = h.read([](Connection& c) {
        return c.fetchOne<WorkTask>("SELECT * FROM task WHERE title = 'Fix the login race'");
    });
    ASSERT_TRUE(task);
    ASSERT_TRUE(task->worktreePath);
    EXPECT_EQ(git(*task->worktreePath, {"log", "-1", "--format=%s|%an"}), "Gate concurrent token refreshes|Iris Chen\n");
    EXPECT_EQ(git(*task->worktreePath, {"status", "--porcelain"}), "?? Tests/\n");
}

// The scene run makes the repository first and the git scene adds the task later: the
// second seeding keeps the history and the working changes as the first left them.
TEST_F(DemoScenesTest, GitAfterTheRepositoryKeepsItsHistoryAndChanges) {
    bool done = false;
    DemoScenes::seedRepository(h.model(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
    auto repo = h.dir().path() / "data" / "kestrel-app";
    EXPECT_TRUE(std::filesystem::exists(repo / "README.md"));
    done = false;
    DemoScenes::seedGit(h.model(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_EQ(git(repo, {"log", "--format=%s", "main"}),
              "Onboarding skeleton\nAdd budgets\nAdd login\nStart the app\n");
    EXPECT_EQ(git(repo, {"status", "--porcelain"}), " M Sources/App/Budget.swift\n?? docs/\n");
    auto task = h.read([](Connection& c) {
        return c.fetchOne<WorkTask>("SELECT * FROM task WHERE title = 'Fix the login race'");
    });
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->worktreePath);
}

// The demo's apps name no logo address, so their tiles draw letters and the run fetches
// nothing from the network.
TEST_F(DemoScenesTest, AppsNameNoLogoToFetch) {
    bool done = false;
    DemoScenes::seedApps(h.model(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_FALSE(h->pages().apps().catalog().empty());
    for (const auto& app : h->pages().apps().catalog()) EXPECT_EQ(app.logo.value_or(""), "") << app.slug;
    auto service = h->engine()->service();
    auto connections = onPool(h->runtime(), [&] { return service->appConnections(h->snap().company->id); });
    ASSERT_EQ(connections.size(), 4u);
    for (const auto& c : connections) EXPECT_EQ(c.logoURL.value_or(""), "") << c.id;
}

TEST(DemoScenesAloneTest, GitWithoutAWorkspaceMakesNothing) {
    ModelHarness h({.agentToolFound = true});
    h.start();
    bool done = false;
    DemoScenes::seedGit(h.model(), [&] { done = true; });
    EXPECT_TRUE(done);
}

} // namespace
} // namespace didid::test
