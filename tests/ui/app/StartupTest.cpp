// Start-up over a real data folder: order, the MCP port, onboarding, the failure table,
// the hooks' toasts, and shutdown.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "app/wiring/StartWait.h"
#include "core/db/AppDatabase.h"
#include "core/vault/Keychain.h"
#include "ui/services/AppsCenter.h"
#include "ui/services/PageServices.h"
#include "support/TempDir.h"

#include <QTcpServer>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace didid::test {
namespace {

TEST(StartupTest, BootsOverARealDataFolderAndBecomesReady) {
    ModelHarness h({.agentToolFound = true, .mcpServer = true});
    EXPECT_FALSE(h->ready());
    EXPECT_TRUE(h->showingWorkspaces());
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));
    h.start();
    ASSERT_TRUE(h->ready());
    EXPECT_FALSE(h->startupError());
    ASSERT_TRUE(h->mcpPort());
    EXPECT_EQ(h.settings().integer("mcpPort"), *h->mcpPort());
    EXPECT_EQ(h->engine()->mcpPort(), h->mcpPort());
    EXPECT_FALSE(h->db()->isInMemory());
    EXPECT_TRUE(std::filesystem::exists(h.dir().path() / "data" / "support" / "didid.sqlite"));
    ASSERT_TRUE(h->toolPaths());
    EXPECT_EQ(h->toolPaths()->divozo, std::optional<std::string>("/bin/true"));
}

// A round trip through the runtime's I/O thread, its pool and the event loop.
void throughTheRuntime(ModelHarness& h) {
    std::promise<void> through;
    asio::post(h->runtime().io(), [&] { asio::post(h->runtime().blockingPool(), [&] { through.set_value(); }); });
    through.get_future().wait();
    QCoreApplication::processEvents();
}

// With a window the office (its MCP server and engine) starts, and the keyring (a desktop
// service) is first read, once the window's first frame is out; start()'s `done` comes after
// the office is up, and what the keyring holds is the apps centre's from then on.
TEST(StartupTest, TheOfficeAndTheKeyringWaitForTheWindowsFirstFrame) {
    auto secrets = std::make_shared<MemorySecretStore>();
    secrets->put(std::string(AppsCenter::kKeyAccount), {"stored-key", true});
    ModelHarness h({.agentToolFound = true, .mcpServer = true, .secrets = secrets, .afterFirstFrame = true});
    bool done = false;
    h->start([&] { done = true; });
    // An office started with start() would be under way by now.
    throughTheRuntime(h);
    EXPECT_FALSE(done);
    EXPECT_FALSE(h->ready());
    EXPECT_FALSE(h->mcpPort());
    EXPECT_FALSE(h->engine()->mcpPort());
    EXPECT_EQ(secrets->lookups(), 0);
    EXPECT_EQ(h->pages().apps().keyState(), AppsCenter::KeyState::none);

    h->firstFrameShown();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(h->ready());
    ASSERT_TRUE(h->mcpPort());
    EXPECT_EQ(h->engine()->mcpPort(), h->mcpPort());
    ASSERT_TRUE(waitUntil([&] { return h->pages().apps().keyState() == AppsCenter::KeyState::ok; }));
    EXPECT_EQ(secrets->lookups(), 1);
    // Once only.
    h->firstFrameShown();
    EXPECT_EQ(secrets->lookups(), 1);
}

// A quit before the window's first frame ends, and a frame after it starts nothing.
TEST(StartupTest, AQuitBeforeTheFirstFrameEndsAndStartsNothing) {
    auto secrets = std::make_shared<MemorySecretStore>();
    ModelHarness h({.agentToolFound = true, .mcpServer = true, .secrets = secrets, .afterFirstFrame = true});
    bool started = false;
    h->start([&] { started = true; });
    bool ended = false;
    h->shutdown([&] { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    h->firstFrameShown();
    throughTheRuntime(h);
    EXPECT_FALSE(started);
    EXPECT_FALSE(h->ready());
    EXPECT_FALSE(h->engine()->mcpPort());
    EXPECT_EQ(secrets->lookups(), 0);
}

// The QML loader's hand-overs to the GUI thread (a QEvent::User) are served while start-up
// waits for the pool: here the pool's work finishes only once one has been, so a wait that
// did not serve them would never end. Other posted events wait for the event loop.
TEST(StartupTest, AStartUpWaitServesTheQmlLoadersHandOversAndNothingElse) {
    qtApp();
    struct Receiver : QObject {
        std::promise<void> served;
        int others = 0;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User)
                served.set_value();
            else if (e->type() == QEvent::Type(QEvent::User + 1))
                ++others;
            return QObject::event(e);
        }
    } receiver;
    auto handedOver = receiver.served.get_future();
    std::promise<int> work;
    std::thread pool([&] {
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 1)));
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        handedOver.wait();
        work.set_value(7);
    });
    EXPECT_EQ(awaitServingQmlLoader(work.get_future()), 7);
    pool.join();
    EXPECT_EQ(receiver.others, 0);
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.others, 1);
}

// The start-up work the window's thread waits for runs beside it at its priority, not on the
// blocking pool below it, where a busy core starved it while the window's thread waited.
TEST(StartupTest, StartUpWorkRunsOffTheWindowsThreadAtItsPriority) {
    qtApp();
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
    ASSERT_EQ(errno, 0);
    const auto caller = std::this_thread::get_id();
    auto [priority, elsewhere] = onStartThread([caller] {
        return std::pair(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))), std::this_thread::get_id() != caller);
    });
    EXPECT_EQ(priority, ours);
    EXPECT_TRUE(elsewhere);
}

TEST(StartupTest, ABusyPreferredPortFallsBackAndIsRemembered) {
    QTcpServer busy;
    qtApp();
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    int taken = busy.serverPort();
    ModelHarness h({.agentToolFound = true,
                    .presets = [taken](AppSettings& s) { s.set("mcpPort", taken); },
                    .mcpServer = true});
    h.start();
    ASSERT_TRUE(h->mcpPort());
    EXPECT_NE(*h->mcpPort(), taken);
    EXPECT_EQ(h.settings().integer("mcpPort"), *h->mcpPort());
    EXPECT_FALSE(h->startupError());
}

TEST(StartupTest, ADatabaseThatCannotBeOpenedIsShownNotHidden) {
    TempDir blocker;
    // The support folder's place is taken by a file, so the database cannot be made.
    std::filesystem::create_directories(blocker.path() / "data");
    std::ofstream(blocker.path() / "data" / "support") << "not a folder";
    StartEnvironment env;
    env.dataDir = (blocker.path() / "data").string();
    ModelHarness h({.agentToolFound = true, .env = env, .mcpServer = true});
    h.start();
    ASSERT_TRUE(h->ready());
    ASSERT_TRUE(h->startupError());
    EXPECT_NE(h->startupError()->find("Could not open the office database"), std::string::npos);
    EXPECT_NE(h->startupError()->find("Nothing you do now will be kept"), std::string::npos);
    EXPECT_TRUE(h->db()->isInMemory());
}

struct OnboardingCase {
    const char* name;
    bool onboarded;
    std::optional<std::string> skip;
    std::optional<std::string> seed;
    bool toolFound;
    bool expected;
};

class OnboardingTest : public ::testing::TestWithParam<OnboardingCase> {};

TEST_P(OnboardingTest, FollowsTheDefaultsTheEnvironmentAndTheTools) {
    const auto& c = GetParam();
    StartEnvironment env;
    env.skipOnboarding = c.skip;
    env.seedDemo = c.seed;
    ModelHarness h({.agentToolFound = c.toolFound,
                    .env = env,
                    .presets = [&](AppSettings& s) {
                        if (c.onboarded) s.set("onboarded", true);
                    },
                    .mcpServer = true});
    h.start();
    EXPECT_EQ(h->needsOnboarding(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnboardingTest,
    ::testing::Values(OnboardingCase{"first run", false, std::nullopt, std::nullopt, true, true},
                      OnboardingCase{"onboarded", true, std::nullopt, std::nullopt, true, false},
                      OnboardingCase{"skip is 1", false, "1", std::nullopt, true, false},
                      OnboardingCase{"skip is 0", false, "0", std::nullopt, true, true},
                      OnboardingCase{"skip is true", false, "true", std::nullopt, true, true},
                      OnboardingCase{"skip is yes", false, "yes", std::nullopt, true, true},
                      OnboardingCase{"demo seeded", false, std::nullopt, "1", true, false},
                      OnboardingCase{"onboarded, tool missing", true, std::nullopt, std::nullopt, false, true},
                      OnboardingCase{"tool missing, skip is 1", false, "1", std::nullopt, false, false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(StartupTest, KnownSlashCommandsComeFromThePreviousRun) {
    ModelHarness first({.presets = [](AppSettings& s) { s.setStringList("slashCommands.lastKnown", {"/a", "/b"}); }});
    EXPECT_EQ(first->liveState().knownSlashCommands(), (std::optional<std::vector<std::string>>{{"/a", "/b"}}));
    ModelHarness fresh;
    EXPECT_FALSE(fresh->liveState().knownSlashCommands());
}

class FakeCompanion : public CompanionPort {
public:
    void setOnPaired(std::function<void(std::string)> h) override { paired = std::move(h); }
    void startIfEnabled() override { started = true; }
    void stop(std::function<void()> done) override {
        stopped = true;
        done();
    }
    std::function<void(std::string)> paired;
    bool started = false;
    bool stopped = false;
};

TEST(StartupTest, CompanionAndBrowserHooksShowTheirToastsAndQuitStopsTheCompanionFirst) {
    auto companion = std::make_shared<FakeCompanion>();
    auto browser = std::make_shared<FakeBrowser>();
    ModelHarness h({.agentToolFound = true, .companion = companion, .browser = browser, .mcpServer = true});
    h.start();
    EXPECT_TRUE(companion->started);
    EXPECT_TRUE(browser->retired);
    ASSERT_TRUE(companion->paired && browser->opened);
    companion->paired("Ada's phone");
    browser->opened("e1", "  Grace Hopper");
    browser->opened("e2", "   ");
    ASSERT_EQ(h->notices().toasts().size(), 3u);
    EXPECT_EQ(h->notices().toasts()[0].title, "Ada's phone is paired");
    EXPECT_EQ(h->notices().toasts()[0].body, "Your office is on your phone now.");
    EXPECT_EQ(h->notices().toasts()[0].symbol, "iphone");
    EXPECT_FALSE(h->notices().toasts()[0].deeplink);
    EXPECT_EQ(h->notices().toasts()[1].title, "Grace opened a browser");
    EXPECT_EQ(h->notices().toasts()[1].deeplink, std::optional<std::string>("didid://browser/e1"));
    EXPECT_EQ(h->notices().toasts()[2].title, "    opened a browser");
    h.timers().advance(std::chrono::seconds(5));
    EXPECT_EQ(h->notices().toasts().size(), 2u);
    h.timers().advance(std::chrono::seconds(3));
    EXPECT_TRUE(h->notices().toasts().empty());

    // Hooks installed on longer-lived objects do nothing once the model is gone.
    h.stop();
    EXPECT_TRUE(companion->stopped);
    EXPECT_FALSE(companion->paired);
    EXPECT_FALSE(browser->opened);
}

} // namespace
} // namespace didid::test
