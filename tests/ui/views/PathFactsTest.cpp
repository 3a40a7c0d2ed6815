// What chips know of their paths: nothing until the disk answered, then what it said;
// asked again, the disk is read again, and the change is told once to bindings that read it.
// A look that never returns makes its path unknown past the limit and holds up nothing else.

#include "ui/UiTestSupport.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"
#include "ui/views/PathFacts.h"

#include "agent/office/OfficeService.h"
#include "agent/support/StandIn.h"
#include "core/db/AppDatabase.h"
#include "core/model/Theme.h"
#include "core/process/Process.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/QuitSequence.h"
#include "ui/model/Ports.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace didid {
namespace {

QString qp(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

TEST(PathFactsTest, AnswersComeFromThePoolAndAnAskAfterAChangeLooksAgain) {
    test::qtApp();
    test::TempDir dir;
    std::ofstream(dir.path() / "notes.md") << "n";
    std::filesystem::create_directory(dir.path() / "folder");
    // Simulated time: however slow the machine, no look outlasts the limit.
    test::TestRuntime rt;
    PathFacts facts(&*rt);
    using F = PathFacts::Facts;
    const struct {
        QString path;
        F want;
    } cases[] = {
        {qp(dir.path() / "notes.md"), {true, false}},
        {qp(dir.path() / "folder"), {true, true}},
        {qp(dir.path() / "gone.md"), {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(facts.ask(c.path), std::nullopt) << "known before the pool answered";
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& c : cases)
            if (facts.known(c.path) != c.want) return false;
        return true;
    }));
    // The change of the last answers told before the next step watches.
    QCoreApplication::sendPostedEvents(&facts, QEvent::MetaCall);

    // The file goes: what is known stays until it is asked for again; a binding the change
    // updates reads the new answer.
    std::filesystem::remove(dir.path() / "notes.md");
    const QString notes = cases[0].path;
    int revisionBefore = facts.revision();
    QSignalSpy changed(&facts, &PathFacts::changed);
    std::optional<F> readByBinding;
    QObject::connect(&facts, &PathFacts::changed, &facts, [&] { readByBinding = facts.ask(notes); });
    EXPECT_EQ(facts.ask(notes), (F{true, false}));
    ASSERT_TRUE(changed.wait(30000));
    EXPECT_EQ(readByBinding, (F{false, false}));
    EXPECT_EQ(facts.known(notes), (F{false, false}));
    EXPECT_EQ(facts.revision(), revisionBefore + 1);
    EXPECT_EQ(changed.size(), 1);
}

// A look that never returns until the test lets it: a path on a mount whose server hangs.
struct HungMount {
    std::mutex mutex;
    std::condition_variable changed;
    bool answering = false;
    int looking = 0;
    int looks = 0;

    PathFacts::Facts look(const QString& path) {
        if (!path.startsWith(QStringLiteral("/hung/"))) return PathFacts::lookAt(path);
        std::unique_lock lock(mutex);
        ++looks;
        ++looking;
        changed.notify_all();
        changed.wait(lock, [&] { return answering; });
        --looking;
        return {true, false};
    }
    // Waits until `n` looks are stuck in it; false after a minute, which only tells a hang.
    bool stuck(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return looking >= n; });
    }
    int looksSoFar() {
        std::lock_guard lock(mutex);
        return looks;
    }
    void answer() {
        std::lock_guard lock(mutex);
        answering = true;
        changed.notify_all();
    }
};

PathFacts::Options hungOptions(const std::shared_ptr<HungMount>& mount) {
    PathFacts::Options options;
    options.threads = 2;
    options.limit = std::chrono::milliseconds(3000);
    options.waiting = 4;
    options.look = [mount](const QString& path) { return mount->look(path); };
    return options;
}

// The facts' threads stuck on a mount that never answers: past the limit each path asked
// for is unknown (those waiting behind them too, and at once those past the bound of the
// waiting looks); a path whose look is still stuck is not looked at again, an action's look
// answers once, and when the mount answers at last its answers count.
TEST(PathFactsTest, ALookThatNeverReturnsIsUnknownPastTheLimitAndItsLateAnswerStillCounts) {
    test::qtApp();
    test::TempDir dir;
    std::ofstream(dir.path() / "notes.md") << "n";
    auto mount = std::make_shared<HungMount>();
    test::TestRuntime rt;
    const auto options = hungOptions(mount);
    auto facts = std::make_unique<PathFacts>(&*rt, options);
    using F = PathFacts::Facts;
    const F unknown{.unknown = true};
    const F there{true, false};

    // Two stuck looks, four waiting behind them (one of them a path on a disk that answers),
    // one past the bound.
    QStringList hung;
    for (int i = 0; i < 6; ++i) hung << QStringLiteral("/hung/file%1.md").arg(i);
    const QString notes = qp(dir.path() / "notes.md");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(facts->ask(hung[i]), std::nullopt);
    ASSERT_TRUE(mount->stuck(2));
    for (int i = 2; i < 5; ++i) facts->ask(hung[i]);
    facts->ask(notes);
    facts->ask(hung[5]); // past the bound: unknown at once
    ASSERT_TRUE(test::waitUntil([&] { return facts->known(hung[5]) == unknown; }));
    std::optional<F> clicked;
    int clicks = 0;
    ASSERT_TRUE(facts->lookOnce(hung[0], [&](F f) {
        clicked = f;
        ++clicks;
    }));
    ASSERT_TRUE(test::waitUntil([&] { return clicked == unknown; })) << "a full queue answers the click at once";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(facts->known(hung[i]), std::nullopt) << "unknown before the limit";
    EXPECT_EQ(facts->known(notes), std::nullopt);

    rt.advance(options.limit - std::chrono::milliseconds(1));
    QCoreApplication::sendPostedEvents();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(facts->known(hung[i]), std::nullopt) << "unknown before the limit";
    rt.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] {
        for (int i = 0; i < 5; ++i)
            if (facts->known(hung[i]) != unknown) return false;
        return facts->known(notes) == unknown;
    })) << "the chips never heard that the disk did not answer";
    // A stuck path is not looked at again; the bindings of the change start nothing.
    QCoreApplication::sendPostedEvents();
    facts->ask(hung[0]);
    EXPECT_EQ(mount->looksSoFar(), 2);

    mount->answer();
    ASSERT_TRUE(test::waitUntil([&] {
        for (int i = 0; i < 5; ++i)
            if (facts->known(hung[i]) != there) return false;
        return facts->known(notes) == there;
    })) << "the late answers did not count";
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(facts->known(hung[5]), unknown); // not looked at since
    EXPECT_EQ(facts->ask(hung[5]), unknown);
    ASSERT_TRUE(test::waitUntil([&] { return facts->known(hung[5]) == there; }));
}

// Employees stream their turns while chips look at paths on a mount that never answers: the
// agents' rows still commit (the looks hold none of the threads that commit them), the
// chips read unknown past the limit, and the quit ends with the looks still stuck.
TEST(PathFactsTest, ALookThatNeverReturnsHoldsUpNeitherTheAgentsRowsNorTheQuit) {
    constexpr int employees = 3;
    auto mount = std::make_shared<HungMount>();
    test::StandIn standIn(nlohmann::json{{"turn", nlohmann::json::array({{{"init", nlohmann::json::object()}},
                                                                   {{"partial", "Working"}},
                                                                   {{"text", "Working on it."}},
                                                                   {{"sleep", 600000}}})}});
    ToolPaths tools("/usr/bin:/bin", test::StandIn::path());
    tools.extraEnv = standIn.environment();
    auto h = std::make_unique<test::ModelHarness>(test::ModelHarness::Options{.tools = tools});
    h->start();
    auto people = h->call([&](OfficeService& s) { return test::makeStaffedCompany(s, "Mount Co", employees); });

    auto options = hungOptions(mount);
    options.limit = std::chrono::milliseconds(200);
    auto facts = std::make_unique<PathFacts>(&h->model().runtime(), options);
    // More stuck looks than the office's pool has threads.
    QStringList hung;
    for (int i = 0; i < test::ModelHarness::kBlockingThreads + 2; ++i) hung << QStringLiteral("/hung/chip%1.md").arg(i);
    for (const auto& path : hung) facts->ask(path);
    ASSERT_TRUE(mount->stuck(options.threads));

    for (const auto& id : people) h->model().conversations().chat(id, "Work on it.", std::nullopt);
    // Read on a thread of the test's: the office's pool is what is in question.
    auto db = h->model().db();
    auto streamed = [&] {
        return test::offGuiThread([&] {
            return db->read([](Connection& c) {
                return c.scalar<int64_t>("SELECT count(DISTINCT r.employeeId) FROM run r JOIN run_event e "
                                         "ON e.runId = r.id WHERE r.endedAt IS NULL AND e.kind = 'assistantText'")
                    .value_or(0);
            });
        });
    };
    ASSERT_TRUE(test::waitUntil([&] { return streamed() == employees; }, std::chrono::seconds(60)))
        << "the agents' rows did not commit while the chips' looks were stuck";
    const PathFacts::Facts unknown{.unknown = true};
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& path : hung)
            if (facts->known(path) != unknown) return false;
        return true;
    })) << "the chips never heard that the disk did not answer";

    // The application's own quit, the looks still stuck.
    QuitSequence quit(std::make_shared<QtTimers>());
    bool confirmed = false;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
    quit.setShutdown([&](std::function<void()> done) { h->model().shutdown(std::move(done)); });
    quit.setGiveUp([&] { killChildGroups(h->model().runtime()); });
    quit.request();
    ASSERT_TRUE(test::waitUntil([&] { return confirmed; }));
    EXPECT_TRUE(quit.stepsFinished());
    EXPECT_GE(mount->looksSoFar(), options.threads);
    facts.reset();
    h.reset();
    // Let the stuck threads go: they end on their own, answering no one.
    mount->answer();
}

TEST(PathFactsTest, WithoutARuntimeNothingIsLookedAt) {
    test::qtApp();
    PathFacts facts(nullptr);
    EXPECT_EQ(facts.ask(QStringLiteral("/")), std::nullopt);
    EXPECT_EQ(facts.revision(), 0);
}

} // namespace
} // namespace didid

namespace didid {
namespace {

// A thread that has looked says so as it ends: its thread-local's destructor runs then.
std::atomic<int> threadsThatLooked{0}, threadsEnded{0};
struct ThreadMark {
    ThreadMark() { ++threadsThatLooked; }
    ~ThreadMark() { ++threadsEnded; }
};

TEST(PathFactsTest, ThreadsWaitingForALookHaveEndedWhenTheFactsEnd) {
    test::qtApp();
    test::TempDir dir;
    test::TestRuntime rt;
    PathFacts::Options options;
    options.look = [](const QString& path) {
        thread_local ThreadMark mark;
        return PathFacts::lookAt(path);
    };
    const int lookedBefore = threadsThatLooked.load(), endedBefore = threadsEnded.load();
    {
        PathFacts facts(&*rt, options);
        const QString paths[] = {qp(dir.path()), qp(dir.path() / "a"), qp(dir.path() / "b")};
        for (const auto& path : paths) facts.ask(path);
        ASSERT_TRUE(test::waitUntil([&] {
            for (const auto& path : paths)
                if (!facts.known(path)) return false;
            return true;
        }));
    }
    // Ended, not told to end: none is left to end as the program exits.
    EXPECT_GT(threadsThatLooked.load(), lookedBefore);
    EXPECT_EQ(threadsEnded.load() - endedBefore, threadsThatLooked.load() - lookedBefore);
}

} // namespace
} // namespace didid
