// The quit sequence with its watchdog, the single running instance, and the didid
// executable end to end: boot, a link handed over by a second launch, quit on SIGTERM.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "agent/support/StandIn.h"
#include "core/db/AppDatabase.h"
#include "core/model/Run.h"
#include "core/model/Theme.h"
#include "core/process/Process.h"
#include "core/query/Q.h"
#include "mcp/MCPHost.h"
#include "support/TempDir.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/QuitSequence.h"
#include "ui/app/SingleInstance.h"
#include "ui/model/PageModel.h"
#include "support/BesideExecutable.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUuid>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <future>
#include <set>

namespace didid::test {
namespace {

TEST(QuitSequenceTest, AHangingStepEndsAtTheWatchdog) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    int confirmed = 0;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
    std::function<void()> pending;
    quit.setShutdown([&](std::function<void()> done) { pending = std::move(done); });
    quit.request();
    EXPECT_TRUE(quit.terminating());
    timers->advance(std::chrono::milliseconds(5999));
    EXPECT_EQ(confirmed, 0);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(quit.stepsFinished());
    // A late finish confirms nothing more.
    pending();
    EXPECT_EQ(confirmed, 1);
}

TEST(QuitSequenceTest, FinishedStepsConfirmAtOnceAndASecondRequestEndsImmediately) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    {
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        quit.setShutdown([](std::function<void()> done) { done(); });
        quit.request();
        EXPECT_EQ(confirmed, 1);
        EXPECT_TRUE(quit.stepsFinished());
    }
    {
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        quit.setShutdown([](std::function<void()>) {});
        quit.request();
        EXPECT_EQ(confirmed, 0);
        quit.request();
        EXPECT_EQ(confirmed, 1);
    }
    {
        // Before there is a model, nothing to stop.
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        quit.request();
        EXPECT_EQ(confirmed, 1);
        EXPECT_FALSE(quit.terminating());
    }
}

TEST(QuitSequenceTest, TheModelsShutdownRunsUnderTheSequence) {
    ModelHarness h({.agentToolFound = true, .mcpServer = true});
    h.start();
    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    bool confirmed = false;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
    quit.setShutdown([&](std::function<void()> done) { h->shutdown(std::move(done)); });
    quit.request();
    ASSERT_TRUE(waitUntil([&] { return confirmed; }));
}

// Stopping the companion is the shutdown's first step after the interface's jobs: it
// notes how many were still running then.
class CompanionAfterJobs : public CompanionPort {
public:
    explicit CompanionAfterJobs(std::function<size_t()> running) : running_(std::move(running)) {}
    void setOnPaired(std::function<void(std::string)>) override {}
    void startIfEnabled() override {}
    void stop(std::function<void()> done) override {
        jobsAtStop = running_();
        done();
    }
    std::optional<size_t> jobsAtStop;

private:
    std::function<size_t()> running_;
};

// A write the CEO pressed just before the quit, and one queued behind it, are stored
// before the office stops; one pressed after the quit began is refused with the reason,
// told in the window and in the log.
TEST(QuitSequenceTest, TheQuitWaitsForTheWritesThePagesStarted) {
    AppModel* model = nullptr;
    auto companion =
        std::make_shared<CompanionAfterJobs>([&] { return model->runtime().interfaceJobs().running(); });
    ModelHarness h({.agentToolFound = true, .companion = companion});
    model = &h.model();
    h.start();
    auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
    auto departments = [&] {
        std::set<std::string> names;
        for (const auto& d : h.read([&](Connection& c) { return Q::departments(c, company.id); }))
            names.insert(d.name);
        return names;
    };
    OfficeWriter writer(h->office(), h->anchor());
    std::promise<void> holding;
    std::promise<void> release;
    // The slow write holds the database's writer until released: the second waits behind it.
    writer.actOnService(
        [db = h->db(), held = release.get_future().share(), &holding, id = company.id](OfficeService& s) {
            db->write([&](Connection&) {
                holding.set_value();
                held.wait();
            });
            s.createDepartment(id, "Design", "folder", 0.1, std::nullopt, "");
        });
    holding.get_future().wait();
    writer.actOnService([id = company.id](OfficeService& s) {
        s.createDepartment(id, "Ops", "folder", 0.2, std::nullopt, "");
    });

    bool done = false;
    h->shutdown([&] { done = true; });
    ASSERT_TRUE(h->runtime().interfaceJobs().closed());
    const auto toasts = h->notices().toasts().size();
    bool lateSettled = true;
    testing::internal::CaptureStderr();
    writer.actOnService(
        [id = company.id](OfficeService& s) {
            s.createDepartment(id, "Late", "folder", 0.3, std::nullopt, "");
        },
        {}, [&](bool stored) { lateSettled = stored; });
    auto said = testing::internal::GetCapturedStderr();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return done; }));

    EXPECT_EQ(companion->jobsAtStop, std::optional<size_t>(0));
    EXPECT_EQ(departments(), (std::set<std::string>{"Design", "Ops"}));
    EXPECT_FALSE(lateSettled);
    ASSERT_EQ(h->notices().toasts().size(), toasts + 1);
    EXPECT_NE(h->notices().toasts().back().body.find("quitting"), std::string::npos);
    // The window may be gone before the toast shows: the refusal is also in the log.
    EXPECT_NE(said.find("didid: a write asked for after the quit began was not done: Didid is quitting"),
              std::string::npos)
        << said;
}

// The give-up action runs once, and only when the quit is confirmed before its steps
// finished: by the watchdog or by a second request.
TEST(QuitSequenceTest, GivingUpRunsOnlyWhenTheStepsDidNotFinish) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    struct Case {
        const char* name;
        bool finishSteps;
        bool secondRequest;
        int givenUp;
    } cases[] = {
        {"steps finish", true, false, 0},
        {"watchdog", false, false, 1},
        {"second request", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuitSequence quit(timers);
        int givenUp = 0, confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] {
            // The action has run by the time the quit is confirmed.
            EXPECT_EQ(givenUp, c.givenUp);
            ++confirmed;
        });
        std::function<void()> pending;
        quit.setShutdown([&](std::function<void()> done) { pending = std::move(done); });
        quit.setGiveUp([&] { ++givenUp; });
        quit.request();
        if (c.finishSteps) pending();
        if (c.secondRequest) quit.request();
        timers->advance(QuitSequence::defaultWatchdog);
        if (pending) pending();
        EXPECT_EQ(confirmed, 1);
        EXPECT_EQ(givenUp, c.givenUp);
    }
}

// An agent's own stop comes to SIGKILL only at about the watchdog's time: at two thirds
// of it the quit kills what its steps still stop, and the steps, which can now end, go on.
TEST(QuitSequenceTest, StepsStillRunningAtTwoThirdsOfTheWatchdogAreGivenUpOnAndMayStillFinish) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    int started = 0, givenUp = 0, confirmed = 0;
    QObject::connect(&quit, &QuitSequence::started, [&] { ++started; });
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
    std::function<void()> pending;
    quit.setShutdown([&](std::function<void()> done) { pending = std::move(done); });
    quit.setGiveUp([&] { ++givenUp; });
    quit.request();
    EXPECT_EQ(started, 1);
    timers->advance(std::chrono::milliseconds(3999));
    EXPECT_EQ(givenUp, 0);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(givenUp, 1);
    EXPECT_EQ(confirmed, 0);
    pending();
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(quit.stepsFinished());
    timers->advance(QuitSequence::defaultWatchdog);
    EXPECT_EQ(givenUp, 1);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(started, 1);
}

// Run as its own process by the test below: the teardown after the event loop hangs (an
// open of a pipe nobody writes, as a pool thread may be stuck in), and only the watchdog
// can end the process.
TEST(QuitSequenceTest, DISABLED_ATeardownThatHangs) {
    auto fifo = qEnvironmentVariable("DIDID_TEARDOWN_FIFO").toStdString();
    ASSERT_FALSE(fifo.empty());
    TeardownWatchdog watchdog(std::chrono::milliseconds(100), 7);
    int fd = ::open(fifo.c_str(), O_RDONLY);
    std::printf("teardown-result: the open returned %d\n", fd);
}

TEST(QuitSequenceTest, TheWatchdogEndsATeardownThatHangsAfterTheEventLoop) {
    qtApp();
    TempDir dir;
    auto fifo = dir.path() / "nobody-writes";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DIDID_TEARDOWN_FIFO", QString::fromStdString(fifo.string()));
    env.remove("GTEST_TOTAL_SHARDS");
    env.remove("GTEST_SHARD_INDEX");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=QuitSequenceTest.DISABLED_ATeardownThatHangs"});
    bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the hanging teardown outlived its watchdog";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 7);
    EXPECT_TRUE(child.readAllStandardError().contains("didid: quit (watchdog)"));
}

// Running (a zombie is dead).
bool runsStill(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// An agent that ignores SIGINT and SIGTERM outlasts the steps' escalation; when the
// watchdog ends the quit, the application's give-up kills it with its whole group.
TEST(QuitSequenceTest, NothingOfAChildThatIgnoresSignalsOutlivesTheWatchdog) {
    ModelHarness h({.agentToolFound = true, .mcpServer = true});
    h.start();
    // The grandchild's pid comes on standard output.
    auto said = std::make_shared<std::promise<int>>();
    Process::Options options;
    options.onStdout = [said, seen = std::make_shared<std::string>()](std::string_view chunk) {
        *seen += chunk;
        if (seen->find('\n') != std::string::npos && !seen->empty()) {
            said->set_value(std::stoi(*seen));
            seen->clear();
        }
    };
    auto stubborn = offGuiThread([&] {
        return Process::spawn(
            h->runtime(),
            LaunchSpec{"/bin/sh",
                       {"-c", "trap '' INT TERM; sh -c 'trap \"\" INT TERM; echo $$; exec sleep 60' & wait"},
                       {{"PATH", "/usr/bin:/bin"}},
                       "/"},
            std::move(options));
    });
    auto pid = said->get_future();
    ASSERT_EQ(pid.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    int grandchild = pid.get();
    stubborn->signalGroup(SIGINT);
    stubborn->signalGroup(SIGTERM);

    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    bool confirmed = false;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
    // Steps that never end, as a stop waiting on such an agent.
    quit.setShutdown([](std::function<void()>) {});
    quit.setGiveUp([&] { killChildGroups(h->runtime()); });
    quit.request();
    EXPECT_TRUE(runsStill(stubborn->pid()));
    timers->advance(QuitSequence::defaultWatchdog);
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(waitUntil([&] { return !runsStill(stubborn->pid()) && !runsStill(grandchild); }));
}

// An agent that ignores SIGINT, SIGTERM and the end of its input, mid-turn for good.
nlohmann::json stubbornAgent() {
    return {{"ignoreSignals", {"INT", "TERM"}},
            {"eof", {{"lingerMs", 600000}}},
            {"turn", nlohmann::json::array({{{"init", nlohmann::json::object()}}, {{"sleep", 600000}}})}};
}

// Open runs and employees still at work, as the database holds them.
struct LeftOpen {
    int64_t runs = 0;
    int64_t interrupted = 0;
    int64_t openRuns = 0;
    int64_t working = 0;
};
LeftOpen leftOpen(Connection& c) {
    LeftOpen out;
    out.runs = c.scalar<int64_t>("SELECT count(*) FROM run").value_or(-1);
    out.interrupted = c.scalar<int64_t>("SELECT count(*) FROM run WHERE outcome = 'interrupted'").value_or(-1);
    out.openRuns = c.scalar<int64_t>("SELECT count(*) FROM run WHERE endedAt IS NULL").value_or(-1);
    out.working = c.scalar<int64_t>("SELECT count(*) FROM employee WHERE status IN ('working', 'queued')").value_or(-1);
    return out;
}

// A process that ended, or one that is only a zombie left for its parent to reap.
bool processGone(int pid) { return !runsStill(pid); }

// Two turns held by agents that ignore every stop but SIGKILL, then the quit as the
// application runs it (a short watchdog, so that twenty rounds stay cheap): every run is
// closed as interrupted and nobody is working, whichever of the steps and the watchdog
// ended the quit.
TEST(QuitSequenceTest, QuittingOverAgentsThatIgnoreEveryStopLeavesNoRunOpen) {
    constexpr auto watchdog = std::chrono::milliseconds(600);
    StandIn standIn(stubbornAgent());
    ToolPaths tools("/usr/bin:/bin", StandIn::path());
    tools.extraEnv = standIn.environment();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ModelHarness h({.tools = tools});
        h.start();
        auto people = h.call([](OfficeService& s) {
            auto company = s.createCompany("Quit Co", "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                           "divozo-sonnet-5-5", "Main", std::nullopt);
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = "Pat Doe";
            spec.title = "Engineer";
            spec.reportsToId = company.chiefOfStaffId;
            spec.model = "divozo-sonnet-5-5";
            return std::vector<std::string>{*company.chiefOfStaffId, s.hire(spec, Caller::human(), false).id};
        });
        for (const auto& id : people) h->conversations().chat(id, "Work on it.", std::nullopt);
        ASSERT_TRUE(waitUntil([&] {
            return h.read([](Connection& c) {
                return c.scalar<int64_t>("SELECT count(DISTINCT employeeId) FROM run WHERE endedAt IS NULL AND pid IS NOT NULL")
                           .value_or(0) == 2;
            });
        }, std::chrono::seconds(60)));
        auto pids = h.read([](Connection& c) {
            std::vector<int> out;
            for (auto& r : c.fetchAll<didid::Run>("SELECT * FROM run WHERE pid IS NOT NULL")) out.push_back(*r.pid);
            return out;
        });

        QuitSequence quit(std::make_shared<QtTimers>(), watchdog);
        bool confirmed = false;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
        quit.setShutdown([&](std::function<void()> done) { h->shutdown(std::move(done)); });
        quit.setGiveUp([&] { killChildGroups(h->runtime()); });
        quit.request();
        ASSERT_TRUE(waitUntil([&] { return confirmed; }));
        // What the application does before it ends the process.
        if (!quit.stepsFinished()) offGuiThread([&] { h->finishAbandonedQuit(); });

        auto left = h.read([](Connection& c) { return leftOpen(c); });
        EXPECT_GE(left.runs, 2);
        EXPECT_EQ(left.interrupted, left.runs);
        EXPECT_EQ(left.openRuns, 0);
        EXPECT_EQ(left.working, 0);
        for (int pid : pids) EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << pid;
    }
}

// An ordinary agent mid-turn: it streams, then works on; SIGINT or the end of its input
// ends it at once.
nlohmann::json streamingAgent() {
    return {{"turn", nlohmann::json::array({{{"init", nlohmann::json::object()}},
                                            {{"partial", "Working"}},
                                            {{"text", "Working on it."}},
                                            {{"sleep", 600000}}})}};
}

// Eight employees streaming ordinary turns, whose agents all end together when the quit
// stops them: by the time the quit's steps have ended, every run is closed as interrupted
// and nobody is working, so the next start has nothing to resume. Fifty quits.
TEST(QuitSequenceTest, QuittingOverStreamingAgentsClosesEveryRunBeforeTheStepsEnd) {
    constexpr int employees = 8;
    StandIn standIn(streamingAgent());
    ToolPaths tools("/usr/bin:/bin", StandIn::path());
    tools.extraEnv = standIn.environment();
    int leftOpenRounds = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ModelHarness h({.tools = tools});
        h.start();
        auto people = h.call([&](OfficeService& s) { return makeStaffedCompany(s, "Quit Co", employees); });
        for (const auto& id : people) h->conversations().chat(id, "Work on it.", std::nullopt);
        // Every turn has streamed its text and works on.
        ASSERT_TRUE(waitUntil([&] {
            return h.read([](Connection& c) {
                return c.scalar<int64_t>("SELECT count(DISTINCT r.employeeId) FROM run r JOIN run_event e "
                                         "ON e.runId = r.id WHERE r.endedAt IS NULL AND e.kind = 'assistantText'")
                           .value_or(0) == employees;
            });
        }, std::chrono::seconds(60)));

        // The application's own quit: its steps end well inside the watchdog here.
        QuitSequence quit(std::make_shared<QtTimers>());
        bool confirmed = false;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
        quit.setShutdown([&](std::function<void()> done) { h->shutdown(std::move(done)); });
        quit.setGiveUp([&] { killChildGroups(h->runtime()); });
        quit.request();
        ASSERT_TRUE(waitUntil([&] { return confirmed; }));
        EXPECT_TRUE(quit.stepsFinished());

        auto left = h.read([](Connection& c) { return leftOpen(c); });
        EXPECT_EQ(left.runs, employees);
        EXPECT_EQ(left.interrupted, left.runs);
        EXPECT_EQ(left.openRuns, 0);
        EXPECT_EQ(left.working, 0);
        if (left.openRuns != 0 || left.working != 0) ++leftOpenRounds;
    }
    EXPECT_EQ(leftOpenRounds, 0) << leftOpenRounds << " of 50 quits left runs open";
}

TEST(SingleInstanceTest, ALaterLaunchHandsItsMessageToTheFirst) {
    qtApp();
    auto key = QUuid::createUuid().toString();
    SingleInstance first(key);
    ASSERT_TRUE(first.claim(QStringLiteral("activate")));
    QStringList got;
    QObject::connect(&first, &SingleInstance::received, [&](const QString& m) { got << m; });
    SingleInstance second(key);
    // The second's claim blocks while the first must answer: run it beside the loop.
    bool claimed = true;
    QMetaObject::invokeMethod(&second, [&] { claimed = SingleInstance::send(first.serverName(), "open didid://inbox/x"); },
                              Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_TRUE(claimed);
    EXPECT_EQ(got.front(), QStringLiteral("open didid://inbox/x"));
}

TEST(SingleInstanceTest, AStaleSocketFileIsTakenOver) {
    qtApp();
    auto key = QUuid::createUuid().toString();
    SingleInstance probe(key);
    // A file left where the socket goes, as by a crashed process.
    QFile stale(probe.serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(key);
    EXPECT_TRUE(first.claim(QStringLiteral("activate")));
}

TEST(SingleInstanceTest, ALaunchWhileTheHolderRunsHandsOverAndAfterItEndsTakesOver) {
    qtApp();
    auto key = QUuid::createUuid().toString();
    auto first = std::make_unique<SingleInstance>(key);
    ASSERT_TRUE(first->claim(QStringLiteral("activate")));
    QStringList got;
    QObject::connect(first.get(), &SingleInstance::received, [&](const QString& m) { got << m; });
    // Its socket file is gone (removed by hand), but it still holds the lock: a second
    // launch must not take over.
    QFile::remove(first->serverName());
    SingleInstance second(key);
    EXPECT_FALSE(second.claim(QStringLiteral("activate")));
    first.reset();
    SingleInstance third(key);
    EXPECT_TRUE(third.claim(QStringLiteral("activate")));
}

// One launch of a group started at the same instant, run as its own process by the test
// below: claims at the moment given and says whether it won.
TEST(SingleInstanceTest, DISABLED_ClaimAtTheGivenMoment) {
    qtApp();
    auto key = qEnvironmentVariable("DIDID_INSTANCE_KEY");
    auto at = qEnvironmentVariable("DIDID_INSTANCE_AT").toLongLong();
    ASSERT_FALSE(key.isEmpty());
    while (QDateTime::currentMSecsSinceEpoch() < at)
        QThread::usleep(200);
    SingleInstance instance(key);
    bool won = instance.claim(QStringLiteral("activate"));
    std::printf("instance-result: %s\n", won ? "claimed" : "handed");
    std::fflush(stdout);
    // The winner stays long enough for a slow start of the others to still find it.
    if (won) waitUntil([] { return false; }, std::chrono::milliseconds(5000));
}

TEST(SingleInstanceTest, OfLaunchesAtTheSameInstantExactlyOneRuns) {
    qtApp();
    for (int round = 0; round < 3; ++round) {
        auto key = QUuid::createUuid().toString();
        auto at = QDateTime::currentMSecsSinceEpoch() + 3000;
        std::vector<std::unique_ptr<QProcess>> launches;
        for (int i = 0; i < 6; ++i) {
            auto p = std::make_unique<QProcess>();
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("DIDID_INSTANCE_KEY", key);
            env.insert("DIDID_INSTANCE_AT", QString::number(at));
            // Each launch runs its one test whichever shard runs this one.
            env.remove("GTEST_TOTAL_SHARDS");
            env.remove("GTEST_SHARD_INDEX");
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=SingleInstanceTest.DISABLED_ClaimAtTheGivenMoment"});
            launches.push_back(std::move(p));
        }
        int claimed = 0, handed = 0;
        for (auto& p : launches) {
            ASSERT_TRUE(p->waitForFinished(30000));
            auto out = QString::fromUtf8(p->readAllStandardOutput());
            claimed += out.count("instance-result: claimed");
            handed += out.count("instance-result: handed");
        }
        EXPECT_EQ(claimed, 1) << "round " << round;
        EXPECT_EQ(handed, 5) << "round " << round;
    }
}

#ifdef DIDID_APP_RELPATH
QString appPath() { return QString::fromStdString(besideExecutable(DIDID_APP_RELPATH)); }

// The application on its own data and runtime folders in `dir`, offscreen, without the tour.
QProcessEnvironment appEnvironment(const TempDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's software scene graph keeps image textures past the window at exit; the
    // application's own code is checked for leaks in-process. Without the leak check
    // the full allocation stacks the application asks for serve nothing, and taking
    // them was a fifth of its time.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0:fast_unwind_on_malloc=1");
    env.insert("DIDID_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("DIDID_SKIP_ONBOARDING", "1");
    env.insert("PATH", "/usr/bin:/bin");
    return env;
}

// The application started on `env`, with what it says on standard error gathered in `err`.
struct LaunchedApp {
    explicit LaunchedApp(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        process.start(appPath(), {});
    }
    // Before the process, which may still say something as it goes.
    QString err;
    QProcess process;
};

TEST(AppProcessTest, BootsAnswersALinkFromASecondLaunchAndQuitsOnSigterm) {
    qtApp();
    TempDir dir;
    QProcessEnvironment env = appEnvironment(dir);

    LaunchedApp run(env);
    QProcess& app = run.process;
    QString& err = run.err;
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: ready"); }, std::chrono::seconds(60))) << err.toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(appPath(), {"didid://inbox/item-1"});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: opening didid://inbox/item-1"); })) << err.toStdString();

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(err.contains("didid: quit")) << err.toStdString();
    // The shutdown's own steps ended it, not the watchdog that gives up on them.
    EXPECT_FALSE(err.contains("watchdog")) << err.toStdString();
}

// SIGTERM while the GUI thread hangs, with two turns held by agents that ignore every stop
// but SIGKILL: the watchdog, started by the thread that reads the signal, kills the agents,
// closes their runs and ends the process.
TEST(AppProcessTest, ASignalEndsTheProcessWhoseGuiThreadHangsAndClosesItsRuns) {
    qtApp();
    TempDir dir;
    StandIn standIn(stubbornAgent());
    QProcessEnvironment env = appEnvironment(dir);
    env.insert("DIDID_DIVOZO_PATH", QString::fromStdString(StandIn::path()));
    for (const auto& [key, value] : standIn.environment())
        env.insert(QString::fromStdString(key), QString::fromStdString(value));
    env.insert("DIDID_PROBE_AGENTS", "2");
    env.insert("DIDID_PROBE_SETTLE", "0");
    env.insert("DIDID_PROBE_HANG", "1");

    LaunchedApp run(env);
    QProcess& app = run.process;
    QString& err = run.err;
    ASSERT_TRUE(app.waitForStarted());
    bool hanging = waitUntil([&] { return err.contains("didid: probe hanging"); }, std::chrono::seconds(90));
    if (!hanging) app.kill();
    ASSERT_TRUE(hanging) << err.toStdString();
    EXPECT_TRUE(err.contains("didid: probe hanging working=2")) << err.toStdString();

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    bool ended = waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the signal did not end the process: " << err.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(err.contains("didid: quit (watchdog)")) << err.toStdString();

    auto left = offGuiThread([&] {
        return AppDatabase::onDisk(dir.path() / "data" / "support" / "didid.sqlite")->read(
            [](Connection& c) { return leftOpen(c); });
    });
    EXPECT_GE(left.runs, 2);
    EXPECT_EQ(left.interrupted, left.runs);
    EXPECT_EQ(left.openRuns, 0);
    EXPECT_EQ(left.working, 0);
    auto agents = standIn.log("start");
    EXPECT_GE(agents.size(), 2u);
    for (auto& agent : agents) {
        int pid = agent["pid"].get<int>();
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << pid;
    }
}

// The agent browsers' engine is loaded by the first browser and QtPdf by the first PDF
// preview, not by a start.
TEST(AppProcessTest, StartsWithoutTheWebEngine) {
    qtApp();
    TempDir dir;
    QProcessEnvironment env = appEnvironment(dir);

    LaunchedApp run(env);
    QProcess& app = run.process;
    QString& err = run.err;
    ASSERT_TRUE(app.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: ready") && err.contains("didid: first frame"); },
                          std::chrono::seconds(60)))
        << err.toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    auto mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Quick")); // the maps are readable and the window's libraries are in
    // What only some features use is opened with them, not mapped and relocated before the window.
    for (const char* later : {"libQt6WebEngine", "libQt6Pdf", "libcmark-gfm", "libvterm", "libavahi-client", "libpam.",
                              "libqrencode", "libcurl"})
        EXPECT_FALSE(mapped.contains(later)) << later << " was loaded at start";
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
}

// On an X display whose OpenGL is Mesa's rasteriser on the processor (forced, so a machine
// with a graphics card sees the same), the window is drawn by the software renderer and
// its first frame comes; a backend named in the environment is kept.
TEST(AppProcessTest, OnADisplayWhoseOpenGLRunsOnTheProcessorTheWindowIsDrawnInSoftware) {
    qtApp();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    // A display of its own: the server says its number once it listens.
    QProcess server;
    QString display;
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] { display += server.readAllStandardOutput(); });
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1400x900x24"});
    ASSERT_TRUE(server.waitForStarted());
    auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(10000)) server.kill();
        server.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([&] { return display.contains('\n'); }, std::chrono::seconds(30)));

    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "OpenGL named in the environment" : "no backend named");
        TempDir dir;
        QProcessEnvironment env = appEnvironment(dir);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", ":" + display.trimmed());
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        env.remove("QT_QUICK_BACKEND");
        env.remove("QSG_RHI_BACKEND");
        if (chosen) env.insert("QSG_RHI_BACKEND", "opengl");
        LaunchedApp run(env);
        QProcess& app = run.process;
        QString& err = run.err;
        ASSERT_TRUE(app.waitForStarted());
        const bool drawn = waitUntil([&] { return err.contains("didid: first frame"); }, std::chrono::seconds(60));
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
        ASSERT_TRUE(drawn) << err.toStdString();
        EXPECT_EQ(err.contains("didid: drawing with the software renderer (OpenGL here is llvmpipe"), !chosen)
            << err.toStdString();
    }
}
#endif

} // namespace
} // namespace didid::test
